import type { Profile, SubProblem, Usage } from "./types";

// What the sidebar, home page and tray show about the subscription.

export type SubState = "active" | "expiring" | "expired" | "traffic_exhausted" | "blocked" | "none";
export type UsageLevel = "ok" | "warn" | "danger";

const DAY_MS = 86_400_000;

// Whole days to the expiry (fractions dropped), -1 once past, null without an expiry.
export function daysLeft(usage: Usage | undefined, now: number): number | null {
  if (usage?.expire == null) return null;
  const left = usage.expire * 1000 - now;
  if (left < 0) return -1;
  return Math.floor(left / DAY_MS);
}

function used(usage: Usage): number {
  return usage.upload + usage.download;
}

const STORED_STATES = new Set<string>(["expired", "traffic_exhausted", "blocked"]);

export function subscriptionState(profile: Profile | null, problem: SubProblem | null, now: number): SubState {
  if (profile && problem && problem.url === profile.url && STORED_STATES.has(problem.code)) {
    return problem.code as SubState;
  }
  const usage = profile?.meta.usage;
  const hasServers = (profile?.servers.length ?? 0) > 0;
  if (!usage) return hasServers ? "active" : "none";
  const days = daysLeft(usage, now);
  if (days !== null && days < 0) return "expired";
  if (usage.total > 0 && used(usage) >= usage.total) return "traffic_exhausted";
  if (days !== null && days <= 3) return "expiring";
  return hasServers ? "active" : "none";
}

export function offerRenew(profile: Profile | null, now: number): boolean {
  if (!profile) return false;
  const days = daysLeft(profile.meta.usage, now);
  return days !== null && days <= 3;
}

export function offerTopUp(usage: Usage | undefined): boolean {
  return !!usage && usage.total > 0 && usage.total - used(usage) < usage.total * 0.1;
}

export function usageLevel(usage: Usage | undefined): UsageLevel | null {
  if (!usage || usage.total <= 0) return null;
  const share = used(usage) / usage.total;
  if (share >= 0.95) return "danger";
  if (share >= 0.8) return "warn";
  return "ok";
}
