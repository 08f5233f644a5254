import type { ServerRecord } from "../servers";
import type { DecodedBody } from "./decode";
import { MESSAGES, type ErrorDetail, type SubscriptionErrorCode, type SubscriptionMeta } from "./types";

// Whether a decoded answer can be used, and when not, why (the first rule that applies).

export type UsableCheck =
  | { usable: true; servers: ServerRecord[]; detail: ErrorDetail }
  | { usable: false; servers: ServerRecord[]; detail: ErrorDetail; errorCode: SubscriptionErrorCode; message: string };

export interface ParsedAnswer extends DecodedBody {
  meta: SubscriptionMeta;
}

const LIMIT = /лимит|limit/i;
const DEVICE = /устройств|device/i;
const matches = (pattern: RegExp) => (remark: string) => pattern.test(remark);

// The words of a rule can never overlap, so "one before the other, in either order" is "both
// occur": two scans where a pattern with a gap between the words would rescan the rest of the
// remark from every "limit" of a long one.
const REMARK_RULES: readonly [(remark: string) => boolean, SubscriptionErrorCode][] = [
  [(remark) => LIMIT.test(remark) && DEVICE.test(remark), "device_limit"],
  [matches(/ист[её]к|expired/i), "expired"],
  [matches(/лимит|limit|трафик|traffic/i), "traffic_exhausted"],
  [matches(/заблок|blocked|disabled|отключ|banned/i), "blocked"],
];

function unusableCode(parsed: ParsedAnswer, remark: string, placeholders: number, now: number): SubscriptionErrorCode {
  const { meta, format } = parsed;
  const usage = meta.usage;
  if (format === "html") return "http";
  if (meta.hwidMaxDevicesReached) return "device_limit";
  // expire is in seconds, now in milliseconds
  if (usage?.expire != null && usage.expire * 1000 <= now) return "expired";
  if (usage && usage.total > 0 && usage.upload + usage.download >= usage.total) return "traffic_exhausted";
  if (meta.hwidNotSupported) return "hwid_missing";
  for (const [applies, code] of REMARK_RULES) if (applies(remark)) return code;
  if (placeholders > 0 && meta.hwidActive) return "device_limit";
  return "empty";
}

export function checkUsable(parsed: ParsedAnswer, now: number): UsableCheck {
  const servers = parsed.servers.filter((s) => !s.placeholder);
  const placeholders = parsed.servers.filter((s) => s.placeholder);
  const remark = placeholders
    .map((s) => s.rawName.trim())
    .filter(Boolean)
    .join("\n");
  const detail: ErrorDetail = {
    meta: parsed.meta,
    ...(parsed.meta.announce !== undefined ? { announce: parsed.meta.announce } : {}),
    ...(remark ? { remark } : {}),
  };
  if (servers.length > 0) return { usable: true, servers, detail };
  const errorCode = unusableCode(parsed, remark, placeholders.length, now);
  const message = errorCode === "http" ? "Сервер подписки вернул веб-страницу вместо подписки" : MESSAGES[errorCode];
  return { usable: false, servers, detail, errorCode, message };
}
