import { DIAGNOSTICS as D, pick, type Bilingual } from "./texts";

// The diagnostics rows from the answers of one check run, and the report copied from them.

export type Settled<T> = { ok: true; value: T } | { ok: false };
// Rows without a tone are plain facts (the connection is off, or its state is unknown).
export type Tone = "good" | "warn" | "none";

export interface CheckAnswers {
  core: Settled<{ running?: unknown } | null>;
  services: Settled<{ youtube?: unknown; discord?: unknown; telegram?: unknown } | null>;
  health: Settled<unknown>;
  // Not asked in proxy mode.
  tun: Settled<{ ready?: unknown } | null> | null;
}

export interface DiagnosticRow {
  id: string;
  label: Bilingual;
  value: Bilingual;
  tone: Tone;
}

const row = (id: string, label: Bilingual, value: Bilingual, tone: Tone): DiagnosticRow => ({ id, label, value, tone });

function serviceRow(id: string, label: Bilingual, answers: CheckAnswers["services"], key: "youtube" | "discord" | "telegram") {
  if (!answers.ok || answers.value === null || typeof answers.value[key] !== "boolean") return row(id, label, D.couldNotCheck, "warn");
  return answers.value[key] ? row(id, label, D.reachable, "good") : row(id, label, D.noResponse, "warn");
}

export function diagnosticRows(a: CheckAnswers): DiagnosticRow[] {
  const rows: DiagnosticRow[] = [];
  if (!a.core.ok || a.core.value === null) rows.push(row("connection", D.connection, D.couldNotCheck, "none"));
  else rows.push(a.core.value.running === true ? row("connection", D.connection, D.active, "good") : row("connection", D.connection, D.disconnected, "none"));

  if (a.health.ok && a.health.value === "verified") rows.push(row("integrity", D.integrity, D.verified, "good"));
  else if (a.health.ok && a.health.value === "repair_needed") rows.push(row("integrity", D.integrity, D.reinstall, "warn"));
  else rows.push(row("integrity", D.integrity, D.couldNotCheck, "warn"));

  if (a.tun?.ok && a.tun.value && a.tun.value.ready === false) rows.push(row("permissions", D.permissions, D.runAsAdmin, "warn"));

  rows.push(serviceRow("youtube", { ru: "YouTube", en: "YouTube" }, a.services, "youtube"));
  rows.push(serviceRow("discord", { ru: "Discord", en: "Discord" }, a.services, "discord"));
  rows.push(serviceRow("telegram", { ru: "Telegram Web", en: "Telegram Web" }, a.services, "telegram"));
  return rows;
}

export function diagnosticReport(rows: readonly DiagnosticRow[], lang: string): string {
  return rows.map((r) => `${pick(r.label, lang)} — ${pick(r.value, lang)}`).join("\n");
}

// The update line above the check button.
export type UpdateLine = "unavailable" | "checking" | "available" | "failed" | "latest" | "check";

export function updateLine(u: { enabled: boolean; phase: string; available: boolean; lastCheck: "latest" | "error" | null }): UpdateLine {
  if (!u.enabled) return "unavailable";
  if (u.phase === "checking") return "checking";
  if (u.available) return "available";
  if (u.lastCheck === "error") return "failed";
  if (u.lastCheck === "latest") return "latest";
  return "check";
}
