import { expect, it } from "vitest";
import { afterFailure, deviceRetrying, firstDueAt, HOUR_MS, MAX_WAIT_MS, refreshIntervalMs, waitFor } from "./schedule";

it.each([
  ["provider", { updateIntervalHours: 0.5 }, HOUR_MS],
  ["provider", { updateIntervalHours: 24 }, 24 * HOUR_MS],
  ["provider", {}, 12 * HOUR_MS],
  ["provider", undefined, 12 * HOUR_MS],
  [6, { updateIntervalHours: 2 }, 6 * HOUR_MS],
  ["off", {}, null],
] as const)("interval for %s with %j", (setting, meta, expected) => {
  expect(refreshIntervalMs(setting, meta)).toBe(expected);
});

it("counts from now when the last load lies in the future", () => {
  expect(firstDueAt(5_000_000, 1_000_000, HOUR_MS)).toBe(1_000_000 + HOUR_MS);
  expect(firstDueAt(1_000, 1_000_000, HOUR_MS)).toBe(1_000 + HOUR_MS);
});

it.each([
  [0, 5_000],
  [3_000, 5_000],
  [60_000, 60_000],
  [30 * 24 * HOUR_MS, MAX_WAIT_MS],
])("waits %i ms left as %i", (left, wait) => {
  expect(waitFor(1_000 + left, 1_000)).toBe(wait);
});

it("retries after 1, 2 and 4 minutes, then waits one interval", () => {
  const plan = [];
  let retries = 0;
  for (let i = 0; i < 5; i++) {
    const next = afterFailure(retries, 0, HOUR_MS);
    plan.push(next.dueAt);
    retries = next.retries;
  }
  expect(plan).toEqual([60_000, 120_000, 240_000, HOUR_MS, 60_000]);
});

it.each([
  [599_999, true],
  [600_000, false],
])("device retry window after %i ms: %s", (elapsed, inside) => {
  expect(deviceRetrying(0, elapsed)).toBe(inside);
});
