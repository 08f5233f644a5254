import { expect, it } from "vitest";
import { placeholder, vless } from "./__fixtures__/bodies";
import { decodeSubscriptionBody, type BodyFormat } from "./decode";
import type { SubscriptionMeta } from "./types";
import { checkUsable } from "./usable";

const NOW = 1_700_000_000_000;
const NOW_S = NOW / 1000;
const usage = (o: Partial<{ upload: number; download: number; total: number; expire: number | null }>) => ({
  usage: { upload: 0, download: 0, total: 0, expire: null, ...o },
});

function check(lines: string[], meta: SubscriptionMeta, format?: BodyFormat) {
  const decoded = decodeSubscriptionBody(lines.join("\n"));
  return checkUsable({ ...decoded, format: format ?? decoded.format, meta }, NOW);
}

it.each([
  ["html", "http", [], {}, "html"],
  ["max devices even when expired", "device_limit", [], { hwidMaxDevicesReached: true, ...usage({ expire: NOW_S - 1 }) }, undefined],
  ["expire now (seconds against ms)", "expired", [], usage({ expire: NOW_S }), undefined],
  ["used reaches total", "traffic_exhausted", [], usage({ upload: 5, download: 5, total: 10 }), undefined],
  ["hwid not supported", "hwid_missing", [], { hwidNotSupported: true }, undefined],
  ["remark: device limit", "device_limit", [placeholder("Лимит устройств")], {}, undefined],
  ["remark: device … limit", "device_limit", [placeholder("device limit reached")], {}, undefined],
  ["remark: the two words on two placeholders", "device_limit", [placeholder("Лимит"), placeholder("устройств: 3")], {}, undefined],
  ["remark: a limit alone", "traffic_exhausted", [placeholder("limit reached")], {}, undefined],
  ["remark: expired", "expired", [placeholder("⚠️ Подписка истекла")], {}, undefined],
  ["remark: истёк", "expired", [placeholder("Срок истёк")], {}, undefined],
  ["remark: traffic", "traffic_exhausted", [placeholder("Закончился трафик")], {}, undefined],
  ["remark: blocked", "blocked", [placeholder("Подписка заблокирована")], {}, undefined],
  ["remark: banned", "blocked", [placeholder("banned")], {}, undefined],
  ["placeholders with hwid active", "device_limit", [placeholder("…")], { hwidActive: true }, undefined],
  ["nothing at all", "empty", [], {}, undefined],
  ["a future expiry and spare traffic", "empty", [], usage({ expire: NOW_S + 10, total: 10 }), undefined],
])("%s → %s", (_name, code, lines, meta, format) => {
  const result = check(lines, meta, format as BodyFormat | undefined);
  expect(result.usable).toBe(false);
  if (!result.usable) expect(result.errorCode).toBe(code);
});

it("is usable with one real server, placeholders removed and their names kept as the remark", () => {
  const result = check([vless("Real"), placeholder(" Истекает скоро ")], { announce: "hi" });
  expect(result.usable).toBe(true);
  expect(result.servers.map((s) => s.name)).toEqual(["Real"]);
  expect(result.detail).toEqual({ meta: { announce: "hi" }, announce: "hi", remark: "Истекает скоро" });
});
