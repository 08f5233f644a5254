// The shapes the native commands answer with (camelCase JSON).

export interface CommandError {
  code: string;
  message: string;
}

export interface CoreStatus {
  running: boolean;
  mode: string;
  startedAt: number;
  warning: string | null;
}

export interface CoreStartArgs {
  // The run configuration, as JSON text.
  config: string;
  socksPort: number;
  mode: string;
  systemProxy: boolean;
  skipCheck?: boolean;
}

export interface Traffic {
  up: number;
  down: number;
}

export interface SubscriptionResponse {
  status: number;
  headers: Record<string, string | string[]>;
  body: string;
  via?: string;
}

export interface RelayStatus {
  port: number | null;
  connections: number;
  paused: boolean;
}

export interface Diagnostics {
  youtube: boolean;
  discord: boolean;
  telegram: boolean;
}

export interface DeviceInfo {
  hwid: string;
  os: string;
  osVersion: string;
  model: string;
  arch: string;
}

export type TunAction = "relaunch_admin" | "grant_capability" | "none";

export interface TunSupport {
  supported: boolean;
  ready: boolean;
  action: TunAction;
}

export type { TrayLabels } from "../logic/update/tray";

export interface UpdateInfo {
  version: string;
  currentVersion: string;
}

export type LocalHealth = "verified" | "repair_needed" | (string & {});
