import type { ServerRecord } from "../servers";
import { ACCOUNT_CODES, type Profile, type SubProblem, type SubscriptionError } from "./types";

// How a finished subscription load changes what the store holds.

export type Pings = Record<string, number | null>;

export interface HeldSubscription {
  profile: Profile | null;
  selectedId: string | null;
  pings: Pings;
  subProblem: SubProblem | null;
}

export interface SuccessChange {
  profile: Profile;
  selectedId: string | null;
  pings: Pings;
  subProblem: SubProblem | null;
  toast: "device_limit_resolved" | "sub_updated" | null;
}

function keepSelection(servers: readonly ServerRecord[], selectedId: string | null): string | null {
  if (selectedId !== null && servers.some((s) => s.id === selectedId)) return selectedId;
  return servers[0]?.id ?? null;
}

export function applyLoadSuccess(held: HeldSubscription, profile: Profile, silent: boolean): SuccessChange {
  const ids = new Set(profile.servers.map((s) => s.id));
  const pings: Pings = {};
  for (const [id, value] of Object.entries(held.pings)) if (ids.has(id)) pings[id] = value;
  const problem = held.subProblem;
  const clears = problem !== null && (problem.url === profile.url || problem.code !== "device_limit");
  const resolvedLimit = clears && problem.code === "device_limit" && problem.url === profile.url;
  return {
    profile,
    selectedId: keepSelection(profile.servers, held.selectedId),
    pings,
    subProblem: clears ? null : problem,
    toast: resolvedLimit ? "device_limit_resolved" : silent ? null : "sub_updated",
  };
}

export interface FailureChange {
  subProblem: SubProblem | null;
  // Whether the failure is shown as an error toast.
  toast: boolean;
}

export function applyLoadFailure(held: HeldSubscription, url: string, error: SubscriptionError, silent: boolean, now: number): FailureChange {
  const previous = held.subProblem;
  let subProblem = previous;
  let created = false;
  const remembered = ACCOUNT_CODES.includes(error.code) && (error.code === "device_limit" || url === held.profile?.url || url === previous?.url);
  if (remembered) {
    const same = previous !== null && previous.code === error.code && previous.url === url;
    if (same && (silent || !previous.dismissed)) {
      subProblem = { ...previous, ...(error.detail !== undefined ? { detail: error.detail } : {}) };
    } else {
      subProblem = { code: error.code, url, ...(error.detail !== undefined ? { detail: error.detail } : {}), since: now };
      created = !same;
    }
  }
  const toast = error.code !== "device_limit" && (!silent || created);
  return { subProblem, toast };
}
