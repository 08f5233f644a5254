// The sidebar's subscription card, from the usage and the offers. Pure.
import type { Pools, Profile, Usage } from "../subscription/types";
import { subscriptionState, type SubState, type UsageLevel } from "../subscription/subState";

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

// The usage figures the card shows beside its pill: only those that tell the same state. After a
// refresh the service refused (expired, blocked, traffic used up) the stored usage is from before
// and would contradict the pill ("Expired" beside "∞"), so the card shows none.
export function cardUsage(profile: Profile | null, state: SubState, now: number): Usage | null {
  const usage = profile?.meta.usage;
  if (!usage) return null;
  return subscriptionState(profile, null, now) === state ? usage : null;
}

// The card's main button and, when both offers apply, the other one. A blocked subscription is not
// renewed: its button leads to support.
export type OfferButton = { key: "buy" | "topup" | "renew_short" | "support"; link: "bot" | "subscription" | "support" };
export function offerButtons(state: SubState, renew: boolean, topUp: boolean): OfferButton[] {
  const buy: OfferButton = { key: "buy", link: "bot" };
  const top: OfferButton = { key: "topup", link: "bot" };
  const ren: OfferButton = { key: "renew_short", link: "subscription" };
  if (state === "none") return [buy];
  if (state === "blocked") return [{ key: "support", link: "support" }];
  if (state === "traffic_exhausted" || (topUp && !renew)) return [top];
  return renew && topUp ? [ren, top] : [ren];
}

export const daysNumber = (days: number | null) => (days === null ? "∞" : String(Math.max(0, days)));
