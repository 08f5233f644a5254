import { afterEach, beforeEach, expect, it, vi } from "vitest";
import type { AppStore } from "./createAppStore";
import { flush, scriptedNative, startedStore, type Native } from "./testing/scriptedNative";
import { stateText, storedProfile } from "./testing/profiles";

let native: Native;
let store: AppStore;
const s = () => store.getState();

beforeEach(async () => {
  vi.useFakeTimers();
  native = scriptedNative({ read_state: () => ({ value: stateText(storedProfile(["A", "B", "C", "D", "E"])) }) });
  store = await startedStore(native);
});
afterEach(() => {
  store.dispose();
  vi.useRealTimers();
});

it("probes all servers with at most three in flight, each with one SOCKS inbound on port 0", async () => {
  native.hold("probe_config");
  const all = s().probeAll();
  const answers = [42, 180, 400, null, 90];
  let inFlightMax = 0;
  for (let i = 0; i < 5; i++) {
    await flush();
    inFlightMax = Math.max(inFlightMax, native.held.length);
    native.take("probe_config").resolve(answers[i]);
  }
  await all;
  expect(inFlightMax).toBe(3);
  for (const { config } of native.argsOf("probe_config") as { config: { inbounds: unknown[] } }[]) {
    expect(config.inbounds).toEqual([expect.objectContaining({ protocol: "socks", port: 0 })]);
  }
  expect(Object.values(s().pings)).toEqual(answers);
});

it("shares one native call between two probes of the same server", async () => {
  const server = s().servers[0]!;
  const [a, b] = await Promise.all([s().probe(server), s().probe(server)]);
  expect([a, b]).toEqual([50, 50]);
  expect(native.count("probe_config")).toBe(1);
});

it("counts a failed probe as no answer", async () => {
  native.handlers.probe_config = () => ({ reject: { code: "probe_config", message: "x" } });
  expect(await s().probe(s().servers[0]!)).toBeNull();
  expect(s().pings[s().servers[0]!.id]).toBeNull();
});

it("selects the fastest server with a toast", async () => {
  const answers = [80, 42, 400, null, 90];
  let i = 0;
  native.handlers.probe_config = () => ({ value: answers[i++] });
  await s().selectFastest();
  expect(s().selected?.name).toBe("B");
  expect(s().shownToasts.at(-1)).toMatchObject({ kind: "success", text: "Выбрать быстрый: B — 42 мс" });
});

it("does not select when the latency method changed during the probes", async () => {
  native.hold("probe_config");
  const fastest = s().selectFastest();
  await flush();
  s().updateSettings({ pingMode: "tcp" });
  native.release("probe_config");
  for (const h of native.held.splice(0)) h.resolve(10);
  await fastest;
  expect(s().selected?.name).toBe("A");
});

it.each([
  ["a server picked during the probes", () => void s().selectServer(s().servers[2]!.id), "C"],
  ["a connection started during the probes", () => void s().connect(), "A"],
])("keeps the choice and reports nothing after %s", async (_name, during, selected) => {
  native.hold("probe_config");
  native.hold("core_start");
  const before = s().shownToasts.length;
  const fastest = s().selectFastest();
  await flush();
  during();
  await flush();
  native.release("probe_config");
  // B answers fastest; the servers not yet probed answer later and slower.
  for (const [i, h] of native.held.filter((c) => c.cmd === "probe_config").entries()) h.resolve([30, 10, 20][i]);
  await fastest;
  expect(s().selected?.name).toBe(selected);
  expect(
    s()
      .shownToasts.slice(before)
      .filter((t) => t.kind === "success"),
  ).toEqual([]);
});
