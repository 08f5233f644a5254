// The visual effects choice, the one thing kept in local storage (it holds nothing secret). The
// effective value is `off` while the system asks for reduced motion; the stored choice stays.

export type VisualEffects = "sakura" | "snow" | "off";
export const VISUAL_EFFECTS_KEY = "zelvik-visual-effects";
const REDUCED_MOTION = "(prefers-reduced-motion: reduce)";

export interface EffectsEnvironment {
  storage: Pick<Storage, "getItem" | "setItem"> | null;
  matchMedia: ((query: string) => Pick<MediaQueryList, "matches" | "addEventListener" | "removeEventListener">) | null;
}

export interface VisualEffectsSource {
  stored(): VisualEffects;
  effective(): VisualEffects;
  set(value: VisualEffects): void;
  subscribe(listener: () => void): () => void;
}

function readStored(storage: EffectsEnvironment["storage"]): VisualEffects {
  try {
    const value = storage?.getItem(VISUAL_EFFECTS_KEY);
    return value === "off" || value === "snow" ? value : "sakura";
  } catch {
    return "sakura";
  }
}

export function createVisualEffects(env: EffectsEnvironment): VisualEffectsSource {
  let choice = readStored(env.storage);
  const listeners = new Set<() => void>();
  const notify = () => listeners.forEach((l) => l());
  let media: ReturnType<NonNullable<EffectsEnvironment["matchMedia"]>> | null = null;
  try {
    media = env.matchMedia?.(REDUCED_MOTION) ?? null;
  } catch {
    media = null;
  }
  return {
    stored: () => choice,
    effective: () => (media?.matches ? "off" : choice),
    set(value) {
      choice = value;
      try {
        env.storage?.setItem(VISUAL_EFFECTS_KEY, value);
      } catch {
        // The choice still holds for this session.
      }
      notify();
    },
    subscribe(listener) {
      listeners.add(listener);
      if (listeners.size === 1) media?.addEventListener("change", notify);
      return () => {
        listeners.delete(listener);
        if (listeners.size === 0) media?.removeEventListener("change", notify);
      };
    },
  };
}
