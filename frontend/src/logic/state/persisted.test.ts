import { describe, expect, it } from "vitest";
import type { Profile } from "../subscription/types";
import { emptyState, parseStateText, serialiseState, type PersistedState } from "./persisted";
import { defaultSettings } from "./settings";

const HOST = "sub.example.com";
const MODES = ["proxy"] as const;
const profile = (url = `https://${HOST}/abc123`): Profile => ({
  id: "p1",
  url,
  meta: { title: "T" },
  servers: [{ id: "s1", name: "A", config: { outbounds: [] } } as unknown as Profile["servers"][number]],
  updatedAt: 5,
});
const full = (o: Partial<PersistedState> = {}): PersistedState => ({
  ...emptyState(),
  profile: profile(),
  selectedId: "s1",
  settings: { ...defaultSettings(), lang: "en", socksPort: 20000 },
  pings: { s1: 42, s2: null },
  referralDismissed: true,
  wasConnected: true,
  notified: ["a", "b"],
  subProblem: { code: "expired", url: `https://${HOST}/abc123`, since: 7, dismissed: true },
  updateSnooze: { version: "2.0.0", until: 99 },
  ...o,
});
const read = (text: string | null) => parseStateText(text, MODES, HOST);

it("round-trips every field, with version 1", () => {
  const text = serialiseState(full());
  expect(JSON.parse(text)).toMatchObject({ version: 1 });
  expect(read(text)).toEqual({ state: full(), problem: null });
});

it.each([
  [null, null],
  ["not json", "not_json"],
  ["[1,2]", "not_json"],
  ['"text"', "not_json"],
])("%j gives the defaults (problem %s)", (text, problem) => {
  expect(read(text)).toEqual({ state: emptyState(), problem });
});

describe("a stored profile of another address", () => {
  it.each([`https://other.example.com/abc123`, `http://${HOST}/abc123`])("%s is dropped with what belongs to it", (url) => {
    const { state } = read(serialiseState(full({ profile: profile(url), subProblem: null })));
    expect(state).toMatchObject({ profile: null, selectedId: null, pings: {}, wasConnected: false });
    expect(state).toMatchObject({ referralDismissed: true, notified: ["a", "b"], settings: { lang: "en", socksPort: 20000 } });
  });
});

it.each([
  ["device_limit is not restored", { code: "device_limit" }, null],
  ["another URL is not restored", { url: `https://${HOST}/other` }, null],
  ["expired of the same URL is restored", {}, "expired"],
])("subProblem: %s", (_name, change, code) => {
  const base = full();
  const text = JSON.stringify({ ...JSON.parse(serialiseState(base)), subProblem: { ...base.subProblem, ...change } });
  expect(read(text).state.subProblem?.code ?? null).toBe(code);
});

it("keeps of a stored profile's and problem's facts only what has the shape the screens read", () => {
  const base = JSON.parse(serialiseState(full()));
  const meta = {
    title: "T",
    usage: { upload: 1, download: 2, total: 3, expire: 9e15 },
    pools: { regular: { used: 1, total: 2 }, white: {} },
    announce: 5,
    hwidActive: true,
  };
  const text = JSON.stringify({
    ...base,
    profile: { ...base.profile, meta },
    subProblem: { ...base.subProblem, detail: { remark: "x", announce: ["no"] } },
  });
  const { state } = read(text);
  expect(state.profile?.meta).toEqual({ title: "T", usage: { upload: 1, download: 2, total: 3, expire: null }, hwidActive: true });
  expect(state.subProblem?.detail).toEqual({ meta: {}, remark: "x" });
});

it.each([
  ["a name that is no text", { name: 5 }],
  ["a port that is no number", { port: "443" }],
])("drops a stored profile with %s", (_name, change) => {
  const base = JSON.parse(serialiseState(full()));
  const text = JSON.stringify({ ...base, profile: { ...base.profile, servers: [{ ...base.profile.servers[0], ...change }] } });
  expect(read(text).state.profile).toBeNull();
});

it("keeps a stored profile whose server port was written as null", () => {
  const base = JSON.parse(serialiseState(full()));
  const text = JSON.stringify({ ...base, profile: { ...base.profile, servers: [{ ...base.profile.servers[0], port: null }] } });
  expect(read(text).state.profile?.servers).toHaveLength(1);
});

it("keeps the last 20 notified keys in order and only texts", () => {
  const keys = Array.from({ length: 25 }, (_, i) => `k${i}`);
  const text = JSON.stringify({ ...JSON.parse(serialiseState(full())), notified: [...keys, 5] });
  expect(read(text).state.notified).toEqual(keys.slice(5));
});

it("keeps only finite latencies or null", () => {
  const text = JSON.stringify({ ...JSON.parse(serialiseState(full())), pings: { a: 1, b: null, c: "x", d: true } });
  expect(read(text).state.pings).toEqual({ a: 1, b: null });
});

it("writes a device-limit problem as null", () => {
  const text = serialiseState(full({ subProblem: { code: "device_limit", url: "u", since: 1 } }));
  expect(JSON.parse(text).subProblem).toBeNull();
});
