import { beforeEach, describe, expect, it } from "vitest";
import { base64, LINES, USERINFO, xrayEntry } from "./__fixtures__/bodies";
import { fetchSubscriptionProfile, jsonVariant, type FetchIo, type FetchOptions, type SubscriptionAnswer } from "./fetchProfile";

const HOST = "sub.example.com";
const URL_A = `https://${HOST}/a`;
const OPTIONS: FetchOptions = {
  timeoutMs: 27_000,
  jsonFallbackHosts: [HOST],
  defaultHost: HOST,
  preferJson: true,
  version: "1.0.11",
  lang: "ru",
  telegramLinkHost: "t.example.org",
};

type Step = SubscriptionAnswer | { fail: string; afterMs?: number } | "hang";
const answer = (body: string, status = 200, headers: Record<string, string> = {}): SubscriptionAnswer => ({ status, headers, body });
const LINKS = answer(base64(LINES.join("\n")), 200, { "subscription-userinfo": USERINFO });
const JSON_BODY = answer(JSON.stringify([xrayEntry("J")]));

// A scripted download: answers per URL, a clock moved by the steps, and timers that fire when
// the clock passes them.
function scripted(routes: Record<string, Step>) {
  let now = 1_000_000;
  const timers: { at: number; fire: () => void }[] = [];
  const requested: string[] = [];
  const advance = (ms: number) => {
    now += ms;
    for (const t of timers.filter((t) => t.at <= now)) t.fire();
  };
  const io: FetchIo = {
    now: () => now,
    after(ms) {
      let fire = () => {};
      const done = new Promise<void>((resolve) => (fire = resolve));
      const entry = { at: now + ms, fire };
      timers.push(entry);
      return { done, cancel: () => timers.splice(timers.indexOf(entry), 1) };
    },
    async request(url) {
      requested.push(url);
      const step = routes[url] ?? answer("", 404);
      if (step === "hang") {
        advance(27_000);
        return new Promise<never>(() => {});
      }
      if ("fail" in step) {
        advance(step.afterMs ?? 0);
        throw step.fail;
      }
      return step;
    },
  };
  return { io, requested };
}

it.each([
  [`https://${HOST}/a/`, `https://${HOST}/a/json`],
  [`https://${HOST}/a?x=1`, `https://${HOST}/a/json?x=1`],
  [`https://${HOST}/a/JSON`, undefined],
])("jsonVariant(%s)", (url, variant) => {
  expect(jsonVariant(url)).toBe(variant);
});

describe("fetchSubscriptionProfile", () => {
  let run: ReturnType<typeof scripted>;
  const fetchWith = (routes: Record<string, Step>, options: Partial<FetchOptions> = {}) => {
    run = scripted(routes);
    return fetchSubscriptionProfile(URL_A, null, { ...OPTIONS, ...options }, run.io);
  };
  beforeEach(() => {
    run = scripted({});
  });

  it("takes a usable JSON variant and marks the profile", async () => {
    const result = await fetchWith({ [`${URL_A}/json`]: JSON_BODY });
    expect(result).toMatchObject({ ok: true, value: { url: URL_A, preferJson: true } });
    expect(run.requested).toEqual([`${URL_A}/json`]);
  });

  it("falls back to the plain address after an unusable variant", async () => {
    const result = await fetchWith({ [`${URL_A}/json`]: answer("<html>"), [URL_A]: LINKS });
    expect(result.ok).toBe(true);
    if (result.ok) {
      expect(result.value.servers).toHaveLength(3);
      expect(result.value.meta.usage?.total).toBe(10737418240);
      expect(result.value).not.toHaveProperty("preferJson");
    }
    expect(run.requested).toEqual([`${URL_A}/json`, URL_A]);
  });

  it.each([
    [13_499, true],
    [13_500, false],
  ])("a variant network failure after %i ms lets the plain address be tried: %s", async (afterMs, tried) => {
    const result = await fetchWith({ [`${URL_A}/json`]: { fail: "refused", afterMs }, [URL_A]: LINKS });
    expect(result.ok).toBe(tried);
    if (!result.ok) expect(result.error).toMatchObject({ code: "network", message: "Не удалось загрузить подписку: refused" });
  });

  it("without preferJson asks the variant only for a fallback host with a non-JSON answer", async () => {
    const routes = { [URL_A]: LINKS, [`${URL_A}/json`]: JSON_BODY };
    await expect(fetchWith(routes, { preferJson: false })).resolves.toMatchObject({ ok: true, value: { preferJson: true } });
    expect(run.requested).toEqual([URL_A, `${URL_A}/json`]);
    await expect(fetchWith(routes, { preferJson: false, jsonFallbackHosts: [] })).resolves.toMatchObject({ ok: true });
    expect(run.requested).toEqual([URL_A]);
  });

  it("fails after the time-out with its text", async () => {
    const result = await fetchWith({ [`${URL_A}/json`]: answer("", 404), [URL_A]: "hang" });
    expect(result).toMatchObject({ ok: false, error: { code: "network", message: "Не удалось загрузить подписку: сервер не ответил вовремя" } });
  });

  it("fails a 403 with http, the status and the metadata", async () => {
    const result = await fetchWith({ [URL_A]: answer("no", 403, { "profile-title": "T" }) });
    expect(result).toMatchObject({
      ok: false,
      error: { name: "SubscriptionError", code: "http", status: 403, message: "Сервер подписки ответил ошибкой 403", detail: { meta: { title: "T" } } },
    });
  });

  it.each([
    ["an HTML page", answer("hello", 200, { "content-type": "text/html; charset=utf-8" }), "http"],
    ["an empty body", answer(""), "empty"],
    ["a device-limit answer", answer("", 200, { "x-hwid-max-devices-reached": "true" }), "device_limit"],
  ])("fails %s with %s", async (_name, plain, code) => {
    const result = await fetchWith({ [URL_A]: plain });
    expect(result).toMatchObject({ ok: false, error: { code } });
  });

  it("refuses what is not an address", async () => {
    await expect(fetchSubscriptionProfile("nope nope", null, OPTIONS, run.io)).resolves.toMatchObject({ ok: false, error: { code: "invalid_url" } });
  });
});
