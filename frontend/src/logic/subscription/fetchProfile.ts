import { identifierHash } from "../servers";
import { decodeSubscriptionBody, type BodyFormat } from "./decode";
import { isHtmlContentType, readMeta, requestHeaders, type DeviceHeaders, type HeaderMap } from "./headers";
import { hostOnly, normaliseSubscriptionInput } from "./normalise";
import { failWith, subscriptionError, succeed, type Outcome, type Profile, type SubscriptionMeta } from "./types";
import { checkUsable, type UsableCheck } from "./usable";

// Downloading a subscription through the native command, the Xray JSON variant first.

export interface SubscriptionAnswer {
  status: number;
  headers: HeaderMap;
  body: string;
}

export interface Timer {
  done: Promise<void>;
  cancel(): void;
}

// The outside world of a download: the native request, the clock and a timer.
export interface FetchIo {
  request(url: string, headers: Record<string, string>): Promise<SubscriptionAnswer>;
  now(): number;
  after(ms: number): Timer;
}

export interface FetchOptions {
  timeoutMs: number;
  jsonFallbackHosts: readonly string[];
  defaultHost: string;
  preferJson: boolean;
  version: string;
  lang: string;
  telegramLinkHost: string;
}

export interface Answer {
  check: UsableCheck;
  format: BodyFormat;
  meta: SubscriptionMeta;
  status: number;
}

export const TIMED_OUT = "сервер не ответил вовремя";

function failureText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  if (typeof reason === "object" && reason !== null && typeof (reason as { message?: unknown }).message === "string") {
    return (reason as { message: string }).message;
  }
  return String(reason);
}

// One request: a time-out or a failed command is `network`; a status outside 2xx is `http`.
export async function fetchOnce(
  url: string,
  headers: Record<string, string>,
  options: Pick<FetchOptions, "timeoutMs" | "telegramLinkHost">,
  io: FetchIo,
): Promise<Outcome<Answer>> {
  const timer = io.after(options.timeoutMs);
  let response: SubscriptionAnswer | "timeout";
  try {
    response = await Promise.race([io.request(url, headers), timer.done.then(() => "timeout" as const)]);
  } catch (reason) {
    return failWith(subscriptionError("network", { message: `Не удалось загрузить подписку: ${failureText(reason)}` }));
  } finally {
    timer.cancel();
  }
  if (response === "timeout") {
    return failWith(subscriptionError("network", { message: `Не удалось загрузить подписку: ${TIMED_OUT}` }));
  }
  const meta = readMeta(response.headers, options.telegramLinkHost);
  const status = response.status;
  if (!Number.isInteger(status) || status < 200 || status > 299) {
    return failWith(subscriptionError("http", { message: `Сервер подписки ответил ошибкой ${status}`, status, detail: { meta } }));
  }
  const decoded = decodeSubscriptionBody(typeof response.body === "string" ? response.body : "");
  const format: BodyFormat = decoded.servers.length === 0 && isHtmlContentType(response.headers) ? "html" : decoded.format;
  const check = checkUsable({ ...decoded, format, meta }, io.now());
  return succeed({ check, format, meta, status });
}

// The same URL with `/json` appended to its path; none when the path already ends in `/json`.
export function jsonVariant(url: string): string | undefined {
  const parsed = new URL(url);
  const path = parsed.pathname.replace(/\/+$/, "");
  if (/\/json$/i.test(path)) return undefined;
  parsed.pathname = `${path}/json`;
  return parsed.href;
}

function unusableError(answer: Answer) {
  const { check } = answer;
  if (check.usable) return undefined;
  return subscriptionError(check.errorCode, {
    message: check.message,
    status: answer.status,
    detail: check.detail,
  });
}

export async function fetchSubscriptionProfile(input: string, device: DeviceHeaders | null, options: FetchOptions, io: FetchIo): Promise<Outcome<Profile>> {
  const normalised = normaliseSubscriptionInput(input, options.defaultHost);
  if (!normalised.ok) return normalised;
  const url = normalised.value;
  const variant = jsonVariant(url);
  const headers = requestHeaders(device, options.version, options.lang);
  const once = (target: string) => fetchOnce(target, headers, options, io);

  let taken: Answer | undefined;
  let fromVariant = false;
  if (options.preferJson && variant) {
    const started = io.now();
    const tried = await once(variant);
    if (tried.ok && tried.value.check.usable) {
      taken = tried.value;
      fromVariant = true;
    } else if (!tried.ok && tried.error.code === "network" && io.now() - started >= options.timeoutMs / 2) {
      // Too little time would be left for the plain address.
      return tried;
    }
  }
  if (!taken) {
    const plain = await once(url);
    if (!plain.ok) return plain;
    taken = plain.value;
    const parsedUrl = new URL(url);
    const fallbackHosts = options.jsonFallbackHosts.map((h) => hostOnly(h).toLowerCase());
    if (
      !options.preferJson &&
      variant &&
      taken.format !== "xray-json" &&
      (fallbackHosts.includes(parsedUrl.hostname) || fallbackHosts.includes(parsedUrl.host))
    ) {
      const tried = await once(variant);
      if (tried.ok && tried.value.check.usable) {
        taken = tried.value;
        fromVariant = true;
      }
    }
  }
  const failure = unusableError(taken);
  if (failure) return failWith(failure);
  return succeed({
    id: identifierHash(url),
    url,
    meta: taken.meta,
    servers: taken.check.servers,
    updatedAt: io.now(),
    ...(fromVariant ? { preferJson: true } : {}),
  });
}
