import { describe, expect, it } from "vitest";
import { applyLoadFailure, applyLoadSuccess, type HeldSubscription } from "./loadOutcome";
import { subscriptionError, type Profile, type SubProblem } from "./types";

const URL_A = "https://h/a";
const rec = (id: string) => ({ id }) as Profile["servers"][number];
const profile = (ids: string[], url = URL_A): Profile => ({ id: "p", url, meta: {}, servers: ids.map(rec), updatedAt: 1 });
const held = (o: Partial<HeldSubscription> = {}): HeldSubscription => ({
  profile: profile(["a", "b"]),
  selectedId: "b",
  pings: { a: 10, b: null, gone: 5 },
  subProblem: null,
  ...o,
});
const problem = (o: Partial<SubProblem> = {}): SubProblem => ({ code: "expired", url: URL_A, since: 100, ...o });

describe("applyLoadSuccess", () => {
  it.each([
    [["a", "b"], "b"],
    [["c", "a"], "c"],
    [[], null],
  ])("servers %j keep or move the selection to %s", (ids, selected) => {
    expect(applyLoadSuccess(held(), profile(ids), false).selectedId).toBe(selected);
  });

  it("keeps latencies only of servers still present", () => {
    expect(applyLoadSuccess(held(), profile(["a", "b"]), false).pings).toEqual({ a: 10, b: null });
  });

  it.each([
    ["no problem", null, false, null, "sub_updated"],
    ["silent", null, true, null, null],
    ["own device limit", problem({ code: "device_limit" }), true, null, "device_limit_resolved"],
    ["device limit of another URL stays", problem({ code: "device_limit", url: "https://h/b" }), false, "device_limit", "sub_updated"],
    ["expired of another URL cleared", problem({ url: "https://h/b" }), false, null, "sub_updated"],
  ] as const)("%s", (_name, stored, silent, left, toast) => {
    const change = applyLoadSuccess(held({ subProblem: stored }), profile(["a"]), silent);
    expect(change.subProblem?.code ?? null).toBe(left);
    expect(change.toast).toBe(toast);
  });
});

describe("applyLoadFailure", () => {
  const failure = (code: Parameters<typeof subscriptionError>[0]) => subscriptionError(code, { detail: { meta: { title: "new" } } });

  it("a silent repeat keeps since and dismissed and takes the new detail, without a toast", () => {
    const stored = problem({ dismissed: true });
    const change = applyLoadFailure(held({ subProblem: stored }), URL_A, failure("expired"), true, 999);
    expect(change.subProblem).toEqual({ ...stored, detail: { meta: { title: "new" } } });
    expect(change.toast).toBe(false);
  });

  it("a non-silent failure after a dismiss creates the problem anew", () => {
    const change = applyLoadFailure(held({ subProblem: problem({ code: "device_limit", dismissed: true }) }), URL_A, failure("device_limit"), false, 999);
    expect(change.subProblem).toMatchObject({ code: "device_limit", since: 999 });
    expect(change.subProblem).not.toHaveProperty("dismissed");
    expect(change.toast).toBe(false);
  });

  it.each([
    ["device limit of a new URL", "https://h/new", "device_limit", false, "device_limit", false],
    ["expired of a new URL is not remembered", "https://h/new", "expired", false, null, true],
    ["expired of the profile's URL", URL_A, "expired", false, "expired", true],
    ["silent, new problem", URL_A, "blocked", true, "blocked", true],
    ["silent network failure", URL_A, "network", true, null, false],
    ["network failure", URL_A, "network", false, null, true],
  ] as const)("%s", (_name, url, code, silent, stored, toast) => {
    const change = applyLoadFailure(held(), url, failure(code), silent, 5);
    expect(change.subProblem?.code ?? null).toBe(stored);
    expect(change.toast).toBe(toast);
  });
});
