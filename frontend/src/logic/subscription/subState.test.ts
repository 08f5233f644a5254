import { expect, it } from "vitest";
import { daysLeft, offerRenew, offerTopUp, subscriptionState, usageLevel } from "./subState";
import type { Profile, SubProblem, Usage } from "./types";

const DAY = 86_400_000;
const NOW = 1_700_000_000_000;
const usage = (o: Partial<Usage> = {}): Usage => ({ upload: 0, download: 0, total: 0, expire: null, ...o });
const at = (ms: number) => (NOW + ms) / 1000;
const server = { id: "s1" } as Profile["servers"][number];
const profile = (u?: Usage, servers = [server]): Profile => ({
  id: "p",
  url: "https://h/a",
  meta: u ? { usage: u } : {},
  servers,
  updatedAt: NOW,
});

it.each([
  [usage({ expire: at(30.5 * DAY) }), 30],
  [usage({ expire: at(0.5 * DAY) }), 0],
  [usage({ expire: at(-1000) }), -1],
  [usage(), null],
  [undefined, null],
])("days left for %j", (u, days) => {
  expect(daysLeft(u, NOW)).toBe(days);
});

const problem = (code: SubProblem["code"], url = "https://h/a"): SubProblem => ({ code, url, since: 0 });

it.each([
  ["no profile", null, null, "none"],
  ["servers, no usage", profile(), null, "active"],
  ["no servers, no usage", profile(undefined, []), null, "none"],
  ["past expiry", profile(usage({ expire: at(-1) })), null, "expired"],
  ["used up", profile(usage({ total: 10, download: 10, expire: at(30 * DAY) })), null, "traffic_exhausted"],
  ["3 days left", profile(usage({ expire: at(3.9 * DAY) })), null, "expiring"],
  ["4 days left", profile(usage({ expire: at(4 * DAY) })), null, "active"],
  ["a stored problem wins", profile(), problem("blocked"), "blocked"],
  ["a problem of another URL does not", profile(), problem("blocked", "https://h/b"), "active"],
  ["a device-limit problem does not", profile(), problem("device_limit"), "active"],
] as const)("%s → %s", (_name, p, pr, state) => {
  expect(subscriptionState(p, pr, NOW)).toBe(state);
});

it("offers", () => {
  expect(offerRenew(profile(usage({ expire: at(3 * DAY) })), NOW)).toBe(true);
  expect(offerRenew(profile(usage({ expire: at(5 * DAY) })), NOW)).toBe(false);
  expect(offerRenew(profile(usage()), NOW)).toBe(false);
  expect(offerTopUp(usage({ total: 100, download: 91 }))).toBe(true);
  expect(offerTopUp(usage({ total: 100, download: 90 }))).toBe(false);
  expect(offerTopUp(usage())).toBe(false);
});

it.each([
  [usage({ total: 100, download: 95 }), "danger"],
  [usage({ total: 100, download: 80 }), "warn"],
  [usage({ total: 100, download: 79 }), "ok"],
  [usage(), null],
])("usage level of %j", (u, level) => {
  expect(usageLevel(u)).toBe(level);
});
