// The sidebar's subscription card, from the usage and the offers. Pure.
import type { Pools, Usage } from "../subscription/types";
import type { SubState, UsageLevel } from "../subscription/subState";

export const SUB_STATE_KEYS: Record<SubState, string> = {
  active: "sub_active",
  expiring: "sub_expiring",
  expired: "sub_expired",
  traffic_exhausted: "sub_traffic_exhausted",
  blocked: "sub_blocked",
  none: "sub_none",
};

export interface PoolRow {
  nameRu: string;
  nameEn: string;
  left: number | null; // null: unlimited
  used: number;
  total: number;
  share: number | null;
}

export function poolRows(pools: Pools): PoolRow[] {
  const row = (nameRu: string, nameEn: string, p: { used: number; total: number }): PoolRow => ({
    nameRu,
    nameEn,
    left: p.total > 0 ? Math.max(0, p.total - p.used) : null,
    used: p.used,
    total: p.total,
    share: p.total > 0 ? Math.min(1, p.used / p.total) : null,
  });
  return [row("Обычный", "Regular", pools.regular), row("Белый", "White", pools.white)];
}

// The traffic bar: at least 2 % wide; faded without a total.
export function trafficBar(usage: Usage, level: UsageLevel | null): { width: number; faded: boolean; level: UsageLevel | null } {
  const used = usage.upload + usage.download;
  if (!(usage.total > 0)) return { width: 2, faded: true, level };
  return { width: Math.max(2, Math.min(100, (used / usage.total) * 100)), faded: false, level };
}

// The card's main button and, when both offers apply, the other one.
export type OfferButton = { key: "buy" | "topup" | "renew_short"; link: "bot" | "subscription" };
export function offerButtons(state: SubState, renew: boolean, topUp: boolean): OfferButton[] {
  const buy: OfferButton = { key: "buy", link: "bot" };
  const top: OfferButton = { key: "topup", link: "bot" };
  const ren: OfferButton = { key: "renew_short", link: "subscription" };
  if (state === "none") return [buy];
  if (state === "traffic_exhausted" || (topUp && !renew)) return [top];
  return renew && topUp ? [ren, top] : [ren];
}

export const daysNumber = (days: number | null) => (days === null ? "∞" : String(Math.max(0, days)));
