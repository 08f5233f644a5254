import { describe, expect, it } from "vitest";
import { diagnosticReport, diagnosticRows, updateLine, type CheckAnswers } from "./diagnostics";
import { asRelayStatus, relayFailureText, relayStateLine, type RelayView } from "./relay";
import { TELEGRAM } from "./texts";

const status = (port: number | null, connections = 0, paused = false): RelayView => ({ kind: "status", status: { port, connections, paused } });

describe("relay state line", () => {
  it.each([
    [{ kind: "pending" } as RelayView, "…", null],
    [{ kind: "failed" } as RelayView, "Нет данных", null],
    [status(1443, 2, true), "Приостановлен", null],
    [status(1443, 3), "Соединений · ", 3],
    [status(1443, 0), "Прокси запущен", null],
    [status(null), "Остановлен", null],
  ])("%j", (view, text, count) => {
    const line = relayStateLine(view);
    expect([line.text.ru, line.count]).toEqual([text, count]);
  });

  it("tells the key store failure from any other", () => {
    expect(relayFailureText("storage")).toBe(TELEGRAM.storageFailed);
    expect(relayFailureText("command telegram_start not found")).toBe(TELEGRAM.portFailed);
    expect(relayFailureText({ code: "x" })).toBe(TELEGRAM.portFailed);
  });

  it.each([
    [
      { port: 1443, connections: 2, paused: false },
      { port: 1443, connections: 2, paused: false },
    ],
    [{ port: null }, { port: null, connections: 0, paused: false }],
    [{ port: 70000 }, null],
    ["x", null],
  ])("reads %j", (value, read) => {
    expect(asRelayStatus(value)).toEqual(read);
  });
});

const allGood: CheckAnswers = {
  core: { ok: true, value: { running: true } },
  services: { ok: true, value: { youtube: true, discord: true, telegram: true } },
  health: { ok: true, value: "verified" },
  tun: { ok: true, value: { ready: true } },
};
const values = (a: CheckAnswers) => diagnosticRows(a).map((r) => `${r.id}:${r.value.en}:${r.tone}`);

describe("diagnostic rows", () => {
  it.each([
    ["all good", {}, ["connection:Active:good", "integrity:Verified:good", "youtube:Reachable:good", "discord:Reachable:good", "telegram:Reachable:good"]],
    ["core status failed", { core: { ok: false } }, ["connection:Could not check:none"]],
    ["disconnected", { core: { ok: true, value: { running: false } } }, ["connection:Disconnected:none"]],
    ["repair needed", { health: { ok: true, value: "repair_needed" } }, ["integrity:Reinstall Zelvik VPN:warn"]],
    ["health failed", { health: { ok: false } }, ["integrity:Could not check:warn"]],
    ["not ready", { tun: { ok: true, value: { ready: false } } }, ["permissions:Run the app as administrator:warn"]],
    ["tun not asked", { tun: null }, []],
    ["services failed", { services: { ok: false } }, ["youtube:Could not check:warn", "discord:Could not check:warn", "telegram:Could not check:warn"]],
    ["one service down", { services: { ok: true, value: { youtube: false, discord: true, telegram: true } } }, ["youtube:No response:warn"]],
  ] as [string, Partial<CheckAnswers>, string[]][])("%s", (_name, change, expected) => {
    const rows = values({ ...allGood, ...change });
    for (const line of expected) expect(rows).toContain(line);
    if (change.tun === null || _name === "all good") expect(rows.some((r) => r.startsWith("permissions"))).toBe(false);
  });

  it("copies one line per row", () => {
    const rows = diagnosticRows({ ...allGood, services: { ok: false } });
    expect(diagnosticReport(rows, "ru").split("\n").slice(0, 3)).toEqual([
      "Подключение — Активно",
      "Целостность установки — Подтверждена",
      "YouTube — Не удалось проверить",
    ]);
  });

  it.each([
    [{ enabled: false, phase: "idle", available: true, lastCheck: null }, "unavailable"],
    [{ enabled: true, phase: "checking", available: true, lastCheck: null }, "checking"],
    [{ enabled: true, phase: "idle", available: true, lastCheck: "error" }, "available"],
    [{ enabled: true, phase: "idle", available: false, lastCheck: "error" }, "failed"],
    [{ enabled: true, phase: "idle", available: false, lastCheck: "latest" }, "latest"],
    [{ enabled: true, phase: "idle", available: false, lastCheck: null }, "check"],
  ] as const)("update line %j", (u, line) => {
    expect(updateLine(u)).toBe(line);
  });
});
