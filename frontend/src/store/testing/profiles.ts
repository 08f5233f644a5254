import { serialiseState, emptyState } from "../../logic/state/persisted";
import { decodeSubscriptionBody } from "../../logic/subscription/decode";
import type { Profile } from "../../logic/subscription/types";
import { vless } from "../../logic/subscription/__fixtures__/bodies";
import type { Settings } from "../../logic/state/settings";
import { SUB_URL } from "./subscriptions";

// A stored state text with a profile of `n` servers, for tests that start with a subscription.
export function storedProfile(names = ["A", "B", "C"], extra: Partial<Profile> = {}): Profile {
  const servers = decodeSubscriptionBody(names.map((n, i) => vless(n, `s${i}.example.com`)).join("\n")).servers;
  return { id: "p1", url: SUB_URL, meta: {}, servers, updatedAt: Date.now(), ...extra };
}

export function stateText(profile: Profile | null, settings: Partial<Settings> = {}, more: Record<string, unknown> = {}): string {
  const base = emptyState();
  return JSON.stringify({
    ...JSON.parse(serialiseState({ ...base, profile, selectedId: profile?.servers[0]?.id ?? null, settings: { ...base.settings, ...settings } })),
    ...more,
  });
}
