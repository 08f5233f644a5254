import { expect, it, vi } from "vitest";
import { createVisualEffects, VISUAL_EFFECTS_KEY } from "./visualEffects";

function env(stored: string | null, reduced = false, throwing = false) {
  const data = new Map<string, string>(stored === null ? [] : [[VISUAL_EFFECTS_KEY, stored]]);
  const storage = {
    getItem: (k: string) => {
      if (throwing) throw new Error("denied");
      return data.get(k) ?? null;
    },
    setItem: (k: string, v: string) => {
      if (throwing) throw new Error("denied");
      data.set(k, v);
    },
  };
  const media = { matches: reduced, addEventListener: vi.fn(), removeEventListener: vi.fn() };
  return { storage, matchMedia: () => media, media, data };
}

it.each([
  ["snow", "snow"],
  ["off", "off"],
  ["glitter", "sakura"],
  [null, "sakura"],
])("stored %j reads as %s", (stored, value) => {
  expect(createVisualEffects(env(stored)).stored()).toBe(value);
});

it("is off under reduced motion while the stored choice stays", () => {
  const e = env("snow", true);
  const effects = createVisualEffects(e);
  expect(effects.effective()).toBe("off");
  expect(effects.stored()).toBe("snow");
});

it("survives storage that throws, and tells subscribers of a change", () => {
  const effects = createVisualEffects(env(null, false, true));
  const heard = vi.fn();
  effects.subscribe(heard);
  effects.set("snow");
  expect(effects.effective()).toBe("snow");
  expect(heard).toHaveBeenCalledOnce();
});
