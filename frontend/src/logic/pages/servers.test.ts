import { describe, expect, it } from "vitest";
import { emptyListKey, filterServers, latencyCell, serverControls, serverDetail } from "./servers";

const servers = [
  { name: "Amsterdam", countryCode: "NL", protocol: "vless", network: "tcp", security: "reality" },
  { name: "Berlin", description: "Fast node", countryCode: "DE", protocol: "trojan", network: "ws", security: "tls" },
  { name: "Tokyo", countryCode: "JP", protocol: "vmess", network: "grpc", security: "none" },
];
const names = (q: string) => filterServers(servers, q).map((s) => s.name);

describe("server search", () => {
  it.each([
    ["VLESS", ["Amsterdam"]],
    ["trojan", ["Berlin"]],
    ["jp", ["Tokyo"]],
    ["fast", ["Berlin"]],
    ["reality", ["Amsterdam"]],
    ["none", []],
    ["  ", ["Amsterdam", "Berlin", "Tokyo"]],
    ["zzz", []],
  ])("%s finds %j", (query, expected) => {
    expect(names(query)).toEqual(expected);
  });

  it.each([
    [0, 0, "servers_empty"],
    [3, 0, "server_no_match"],
    [3, 1, null],
  ] as const)("with %d servers and %d shown the empty line is %s", (total, shown, key) => {
    expect(emptyListKey(total, shown)).toBe(key);
  });
});

describe("rows", () => {
  it("show the description with a protocol badge, else the subtitle", () => {
    expect(serverDetail(servers[1]!)).toEqual({ text: "Fast node", badge: "TROJAN · WS" });
    expect(serverDetail(servers[2]!)).toEqual({ text: "VMESS · GRPC", badge: null });
  });

  it.each([
    [true, 42, { kind: "testing" }],
    [false, null, { kind: "timeout" }],
    [false, undefined, { kind: "unknown" }],
    [false, 42, { kind: "ms", ms: 42 }],
  ])("latency cell testing=%s ms=%s", (testing, ms, cell) => {
    expect(latencyCell(testing, ms)).toEqual(cell);
  });

  it.each([
    [{}, "connected", { pingDisabled: false, autoDisabled: false, rowsDisabled: false }],
    [{ a: true }, "disconnected", { pingDisabled: true, autoDisabled: true, rowsDisabled: false }],
    [{}, "connecting", { pingDisabled: false, autoDisabled: true, rowsDisabled: true }],
    [{}, "disconnecting", { pingDisabled: false, autoDisabled: true, rowsDisabled: true }],
  ] as const)("controls with probes %j while %s", (testing, status, expected) => {
    expect(serverControls(testing, status)).toEqual(expected);
  });
});
