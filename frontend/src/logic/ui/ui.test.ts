import { describe, expect, it } from "vitest";
import { adminBarVisible, connectDisabled, errorGlow, homeBody, unreachableActions } from "./frame";
import { particle } from "./particles";
import { latencyView, pingClass, serverSubtitle } from "./ping";
import { placePopup } from "./popup";
import { cardUsage, offerButtons } from "./subCard";
import type { ServerRecord } from "../servers";
import type { Profile, Usage } from "../subscription/types";
import { emptyTypeahead, typeahead } from "./typeahead";

describe("latency and server lines", () => {
  it.each([
    [null, "ping-none"],
    [undefined, "ping-none"],
    [149, "ping-good"],
    [150, "ping-ok"],
    [349, "ping-ok"],
    [350, "ping-bad"],
  ] as const)("pingClass(%s) = %s", (ms, cls) => expect(pingClass(ms)).toBe(cls));

  it.each([
    [{ protocol: "vless", network: "tcp", security: "reality" }, "VLESS · TCP · REALITY"],
    [{ protocol: "trojan", network: "", security: "none" }, "TROJAN"],
    [{ protocol: "ss" }, "SS"],
  ])("subtitle of %j", (server, text) => expect(serverSubtitle(server)).toBe(text));

  it.each([
    [null, { kind: "timeout" }],
    [undefined, { kind: "unknown" }],
    [41.6, { kind: "ms", ms: 42 }],
  ] as const)("latency cell of %s", (ms, view) => expect(latencyView(ms)).toEqual(view));
});

describe("particles", () => {
  it.each([
    ["snow", 0, { left: 6, delay: 0, duration: 9, size: 2, drift: -16, opacity: 0.3, turn: 0 }],
    ["snow", 1, { left: 43, delay: 3.57, duration: 13, size: 3, drift: 45, opacity: 0.54, turn: 0 }],
    ["snow", 2, { left: 80, delay: 1.26, duration: 17, size: 4, drift: 32, opacity: 0.5, turn: 0 }],
    ["sakura", 0, { left: 6, delay: 0, duration: 16, size: 10, drift: -16, opacity: 0.3, turn: -120 }],
    ["sakura", 1, { left: 43, delay: 0.21, duration: 20, size: 9, drift: 45, opacity: 0.54, turn: -67 }],
    ["sakura", 2, { left: 80, delay: 0.42, duration: 24, size: 8, drift: 32, opacity: 0.5, turn: -14 }],
  ] as const)("%s particle %i", (kind, i, expected) => expect(particle(kind, i)).toEqual(expected));
});

describe("placePopup", () => {
  const viewport = { width: 1000, height: 600 };
  it.each([
    ["below with room", { left: 100, top: 100, width: 200, height: 38 }, 200, { left: 100, top: 144, width: 200, maxHeight: 240, above: false }],
    [
      "flips above when short below and larger above",
      { left: 100, top: 500, width: 200, height: 38 },
      200,
      { left: 100, top: 294, width: 200, maxHeight: 240, above: true },
    ],
    [
      "stays below when above is not larger",
      { left: 100, top: 280, width: 200, height: 38 },
      400,
      { left: 100, top: 324, width: 200, maxHeight: 240, above: false },
    ],
    ["at least 176 wide", { left: 100, top: 100, width: 120, height: 38 }, 100, { left: 100, top: 144, width: 176, maxHeight: 240, above: false }],
    ["kept 8 px inside on the right", { left: 900, top: 100, width: 200, height: 38 }, 100, { left: 792, top: 144, width: 200, maxHeight: 240, above: false }],
  ])("%s", (_, anchor, content, expected) => expect(placePopup(anchor, viewport, content)).toEqual(expected));

  it("is never wider than the viewport allows", () => {
    expect(placePopup({ left: 0, top: 0, width: 150, height: 30 }, { width: 150, height: 600 }, 100)).toMatchObject({ width: 134, left: 8 });
  });
});

describe("typeahead", () => {
  const labels = ["Amsterdam", "Berlin", "Bern", "Bratislava", "Cairo"];
  const run = (keys: [string, number][], start = 0) => {
    let state = emptyTypeahead;
    let index = start;
    const seen: number[] = [];
    for (const [key, at] of keys) {
      ({ index, state } = typeahead(labels, index, state, key, at));
      seen.push(index);
    }
    return seen;
  };
  it("steps through options with the same letter and wraps", () => {
    expect(
      run([
        ["b", 0],
        ["b", 100],
        ["b", 200],
        ["b", 300],
      ]),
    ).toEqual([1, 2, 3, 1]);
  });
  it("two letters within 700 ms search that prefix from the current option", () => {
    expect(
      run([
        ["b", 0],
        ["r", 500],
      ]),
    ).toEqual([1, 3]);
  });
  it("a pause over 700 ms starts a new search", () => {
    expect(
      run([
        ["b", 0],
        ["c", 701],
      ]),
    ).toEqual([1, 4]);
  });
});

describe("frame visibility", () => {
  const tun = (supported: boolean, ready: boolean, action: "relaunch_admin" | "grant_capability" | "none") => ({ supported, ready, action });
  it.each([
    [null, "tun", false],
    [tun(false, false, "relaunch_admin"), "tun", false],
    [tun(true, true, "relaunch_admin"), "tun", false],
    [tun(true, false, "relaunch_admin"), "proxy", true],
    [tun(true, false, "none"), "proxy", false],
    [tun(true, false, "grant_capability"), "tun", true],
    [tun(true, false, "none"), "dpi", true],
  ] as const)("admin bar for %j in %s: %s", (t, mode, shown) => expect(adminBarVisible(t, mode)).toBe(shown));

  it.each([
    ["proxy", false, "none", "disconnected", "onboarding"],
    ["proxy", true, "expired", "disconnected", "account"],
    ["proxy", true, "blocked", "error", "account"],
    ["proxy", true, "expired", "connected", "connect"],
    ["proxy", true, "active", "disconnected", "connect"],
    ["dpi", false, "none", "disconnected", "connect"],
  ] as const)("home in %s, profile %s, %s, %s: %s", (mode, has, sub, status, body) => expect(homeBody(mode, has, sub, status)).toBe(body));

  it.each([
    [{ status: "connecting", mode: "proxy", hasServer: true, zapretProfile: "" }, true],
    [{ status: "disconnecting", mode: "proxy", hasServer: true, zapretProfile: "" }, true],
    [{ status: "disconnected", mode: "proxy", hasServer: false, zapretProfile: "" }, true],
    [{ status: "error", mode: "tun", hasServer: true, zapretProfile: "" }, false],
    [{ status: "disconnected", mode: "dpi", hasServer: false, zapretProfile: "" }, true],
    [{ status: "disconnected", mode: "dpi", hasServer: false, zapretProfile: "zelvik-auto" }, false],
    [{ status: "connected", mode: "proxy", hasServer: false, zapretProfile: "" }, false],
  ] as const)("connect button disabled for %j: %s", (input, disabled) => expect(connectDisabled(input)).toBe(disabled));

  it("glows only for an error first seen on home", () => {
    const err = { code: "port_busy" };
    expect(errorGlow({ status: "error", onHome: true, error: err, errorSeenElsewhere: null })).toBe(true);
    expect(errorGlow({ status: "error", onHome: true, error: err, errorSeenElsewhere: err })).toBe(false);
    expect(errorGlow({ status: "error", onHome: false, error: err, errorSeenElsewhere: null })).toBe(false);
  });

  it.each([
    ["node_unreachable", 2, { other: true, anyway: true }],
    ["tun_unreachable", 1, { other: false, anyway: true }],
    ["port_busy", 3, { other: false, anyway: false }],
  ] as const)("after %s with %i servers", (code, n, actions) => expect(unreachableActions(code, n)).toEqual(actions));
});

describe("subscription card", () => {
  const now = Date.UTC(2026, 0, 10);
  const in20Days = Math.floor(now / 1000) + 20 * 86_400 + 3600;
  const profile = (usage?: Usage): Profile => ({
    id: "p",
    url: "https://127.0.0.1/sub/x",
    meta: usage ? { usage } : {},
    servers: [{} as ServerRecord],
    updatedAt: now,
  });
  const unlimited: Usage = { upload: 0, download: 10, total: 0, expire: null };
  const twentyDays: Usage = { upload: 0, download: 10, total: 1000, expire: in20Days };

  it.each([
    // pill state, usage: the figures shown
    ["active", twentyDays, twentyDays],
    ["expired", unlimited, null], // a refused refresh: "Expired" never beside "∞"
    ["blocked", twentyDays, null], // "Disabled" never beside "20 days"
    ["traffic_exhausted", twentyDays, null],
    ["expired", { ...twentyDays, expire: Math.floor(now / 1000) - 60 }, { ...twentyDays, expire: Math.floor(now / 1000) - 60 }],
  ] as const)("state %s shows figures only when the usage tells the same state", (state, usage, shown) => {
    expect(cardUsage(profile(usage), state, now)).toEqual(shown);
  });

  it("offers support, not renewal, for a blocked subscription", () => {
    expect(offerButtons("blocked", true, true)).toEqual([{ key: "support", link: "support" }]);
    expect(offerButtons("expired", false, false)).toEqual([{ key: "renew_short", link: "subscription" }]);
  });
});
