import type { CoreStatus, DeviceInfo, TunSupport } from "../bridge";
import type { Commands } from "../bridge/commands";
import type { Events } from "../bridge/events";
import type { Unlisten } from "../framework";
import type { TextKey, Values } from "../i18n";
import type { ServerRecord } from "../logic/servers";
import type { Mode, PingMode, Settings } from "../logic/state/settings";
import type { UpdateSnooze } from "../logic/state/persisted";
import type { Profile, SubProblem, SubState, Usage } from "../logic/subscription";
import type { RoutingHosts } from "../logic/xray";
import type { Clock } from "../runtime/clock";
import type { TextSource } from "./textSource";

export type Page = "home" | "servers" | "telegram" | "diagnostics" | "settings";
export type Status = "disconnected" | "connecting" | "connected" | "disconnecting" | "error";
export type ToastKind = "error" | "success" | "info";

export interface Toast {
  id: number;
  kind: ToastKind;
  // Read at render, so that a language switch turns the shown toasts too.
  text: TextSource;
}

export interface ShownToast {
  id: number;
  kind: ToastKind;
  text: string;
}

export interface Traffic {
  up: number;
  down: number;
}

// A failure kept by its code and text source, so that it reads in the current language.
export type ErrorText = TextSource;
export interface StoredError {
  code: string;
  source: ErrorText;
}

// Everything the store holds.
export interface StoreData {
  ready: boolean;
  page: Page;
  pendingLink: string | null;
  profile: Profile | null;
  selectedId: string | null;
  settings: Settings;
  pings: Record<string, number | null>;
  testing: Record<string, true>;
  status: Status;
  connectedAt: number;
  storedError: StoredError | null;
  speed: Traffic;
  sessionTraffic: Traffic;
  currentPing: number | null;
  refreshing: boolean;
  device: DeviceInfo | null;
  tun: TunSupport | null;
  zapretProfiles: string[] | "loading" | "error";
  version: string;
  toasts: Toast[];
  subProblem: SubProblem | null;
  referralDismissed: boolean;
  sharePresence: boolean | null;
  savingPresence: boolean;
  notified: string[];
  updateSnooze: UpdateSnooze | null;
}

// Values computed from the data on every change.
export interface Derived {
  servers: ServerRecord[];
  selected: ServerRecord | null;
  supportedModes: Mode[];
  busy: boolean;
  error: { code: string; message: string } | null;
  subState: SubState;
  usage: Usage | null;
  // Whole days to the expiry, -1 once past, null without one.
  daysLeft: number | null;
  offerRenew: boolean;
  offerTopUp: boolean;
  deviceLimit: SubProblem | null;
  deviceRetrying: boolean;
  zapretProfile: string;
  // The toasts as they read in the current language.
  shownToasts: ShownToast[];
  t: (key: TextKey | (string & {}), values?: Values) => string;
}

export interface LoadOptions {
  silent?: boolean;
  expectedProfile?: Profile | null;
}

export interface Actions {
  setPage(page: Page): void;
  setPendingLink(url: string | null): void;
  selectServer(id: string): Promise<void>;
  changePresence(value: boolean): Promise<void>;
  updateSettings(patch: Partial<Settings>): boolean;
  saveState(): Promise<void>;
  probe(server: ServerRecord): Promise<number | null>;
  probeAll(): Promise<void>;
  selectFastest(): Promise<void>;
  setError(error: { code: string; message: string } | null): void;
  connect(server?: ServerRecord | null, options?: { force?: boolean }): Promise<void>;
  connectOther(): Promise<void>;
  disconnect(reconnecting?: boolean): Promise<void>;
  toggle(): Promise<void>;
  loadSubscription(text: string, options?: LoadOptions): Promise<boolean>;
  refresh(): Promise<boolean>;
  removeProfile(): Promise<void>;
  retryDeviceLimit(): void;
  dismissDeviceLimit(): void;
  reloadZapretProfiles(): Promise<void>;
  setTun(tun: TunSupport | null): void;
  toast(kind: ToastKind, text: TextSource): void;
  dismissToast(id: number): void;
  openUrl(url: string): void;
  setReferralDismissed(value: boolean): void;
  // Saves the update snooze and the sent expiry keys with the rest of the state.
  setPersisted(patch: Partial<Pick<StoreData, "updateSnooze" | "notified">>): void;
}

export type StoreState = StoreData & Derived & Actions;

// What the store needs from outside: the native side, time, the page's visibility and the build
// settings.
export interface StoreDeps {
  commands: Commands;
  events: Events;
  appVersion(): Promise<string>;
  openExternal(url: string): Promise<void>;
  onFocus(callback: () => void): Promise<Unlisten>;
  hidden(): boolean;
  clock: Clock;
  config: {
    subscriptionHost: string;
    telegramLinkHost: string;
    deepLinkScheme: string;
    routingHosts: RoutingHosts;
  };
}

export interface Counters {
  // Every connect start, disconnect and core exit moves it on; a start answer of an older value is stale.
  connectGen: number;
  // Moved on when the latency method changes; probes of another value are not recorded.
  latencyGen: number;
  latencyMethod: PingMode;
  // Servers that answered node_unreachable since the last successful connection.
  failed: Set<string>;
  loading: boolean;
}

export interface Ctx {
  deps: StoreDeps;
  get(): StoreState;
  set(patch: Partial<StoreData>): void;
  counters: Counters;
  actions: Actions;
}

export type { CoreStatus };
