import type { ServerRecord } from "../servers";

// A subscription as the page holds it, and the metadata read from its response headers.

export interface Usage {
  upload: number;
  download: number;
  total: number;
  // Unix seconds, or null when the subscription never ends.
  expire: number | null;
}

export interface Pools {
  regular: { used: number; total: number };
  white: { used: number; total: number };
}

export interface SubscriptionMeta {
  title?: string;
  usage?: Usage;
  pools?: Pools;
  announce?: string;
  supportUrl?: string;
  webPageUrl?: string;
  updateIntervalHours?: number;
  refillDate?: number | null;
  hwidActive?: boolean;
  hwidNotSupported?: boolean;
  hwidMaxDevicesReached?: boolean;
  hwidLimitReached?: boolean;
}

export interface Profile {
  id: string;
  url: string;
  meta: SubscriptionMeta;
  servers: ServerRecord[];
  // Unix ms of the last successful load.
  updatedAt: number;
  preferJson?: boolean;
}

export type SubscriptionErrorCode =
  "invalid_url" | "http" | "network" | "empty" | "device_limit" | "expired" | "traffic_exhausted" | "hwid_missing" | "blocked";

export interface ErrorDetail {
  meta: SubscriptionMeta;
  announce?: string;
  remark?: string;
}

// Failures are values: a record named like an error, never thrown.
export interface SubscriptionError {
  name: "SubscriptionError";
  code: SubscriptionErrorCode;
  message: string;
  status?: number;
  detail?: ErrorDetail;
}

export type Outcome<T> = { ok: true; value: T } | { ok: false; error: SubscriptionError };

export const MESSAGES: Record<SubscriptionErrorCode, string> = {
  invalid_url: "Некорректная ссылка подписки",
  http: "Сервер подписки ответил ошибкой",
  network: "Не удалось загрузить подписку. Проверьте интернет",
  empty: "В подписке нет серверов",
  device_limit: "Достигнут лимит устройств. Удалите старое устройство в боте и обновите подписку.",
  expired: "Подписка истекла. Продлите её в боте.",
  traffic_exhausted: "Трафик закончился. Докупите трафик или смените тариф в боте.",
  hwid_missing: "Сервер подписки не получил ID устройства. Обновите приложение.",
  blocked: "Подписка отключена. Напишите в поддержку.",
};

export function subscriptionError(code: SubscriptionErrorCode, extra: { message?: string; status?: number; detail?: ErrorDetail } = {}): SubscriptionError {
  return {
    name: "SubscriptionError",
    code,
    message: extra.message ?? MESSAGES[code],
    ...(extra.status !== undefined ? { status: extra.status } : {}),
    ...(extra.detail !== undefined ? { detail: extra.detail } : {}),
  };
}

export const succeed = <T>(value: T): Outcome<T> => ({ ok: true, value });
export const failWith = <T>(error: SubscriptionError): Outcome<T> => ({ ok: false, error });

// The account problems the store remembers between loads.
export const ACCOUNT_CODES: readonly SubscriptionErrorCode[] = ["device_limit", "expired", "traffic_exhausted", "blocked", "hwid_missing"];

export interface SubProblem {
  code: SubscriptionErrorCode;
  url: string;
  detail?: ErrorDetail;
  since: number;
  dismissed?: boolean;
}
