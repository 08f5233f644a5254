import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppStore } from "./createAppStore";
import { flush, HOST, scriptedNative, startedStore, type Handler, type Native } from "./testing/scriptedNative";
import { stateText, storedProfile } from "./testing/profiles";
import { answer, linksAnswer, SUB_URL } from "./testing/subscriptions";

let native: Native;
let store: AppStore;
const s = () => store.getState();
const HOUR = 3_600_000;
const LIMIT = { "x-hwid-max-devices-reached": "true" };

// fetch_subscription by URL; the JSON variant answers 404 unless given.
const byUrl =
  (routes: Record<string, ReturnType<typeof answer> | { reject: unknown }>): Handler =>
  (args) =>
    routes[String(args.url)] ?? answer(404);

async function start(fetch: Handler, stored: string | null = null) {
  native = scriptedNative({ fetch_subscription: fetch, read_state: () => ({ value: stored }) });
  store = await startedStore(native);
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  store?.dispose();
  vi.useRealTimers();
});

describe("loadSubscription", () => {
  it("imports a bare key: the JSON variant first, then the plain URL, with the device headers", async () => {
    await start(byUrl({ [SUB_URL]: linksAnswer(["A", "B"]) }));
    expect(await s().loadSubscription("abcdef123")).toBe(true);
    expect(native.argsOf("fetch_subscription").map((a) => a.url)).toEqual([`${SUB_URL}/json`, SUB_URL]);
    expect(native.argsOf("fetch_subscription")[0]!.headers).toMatchObject({ "User-Agent": "RirezuDIZ/1.0.11 (Windows)", "x-hwid": "hw-1" });
    expect(s().servers.map((x) => x.name)).toEqual(["A", "B"]);
    expect(s().selected?.name).toBe("A");
    expect(s().shownToasts.map((t) => t.text)).toEqual(["Обновлено: 2 сервера"]);
  });

  it.each([
    [1, "сервер", "server"],
    [2, "сервера", "servers"],
    [5, "серверов", "servers"],
    [11, "серверов", "servers"],
    [21, "сервер", "servers"],
    [22, "сервера", "servers"],
  ])("counts %i servers", async (n, ru, en) => {
    const names = Array.from({ length: n }, (_, i) => `S${i}`);
    await start(byUrl({ [SUB_URL]: linksAnswer(names) }));
    await s().loadSubscription(SUB_URL);
    expect(s().shownToasts.map((t) => t.text)).toEqual([`Обновлено: ${n} ${ru}`]);
    // A shown toast follows a language switch.
    s().updateSettings({ lang: "en" });
    expect(s().shownToasts.map((t) => t.text)).toEqual([`Updated: ${n} ${en}`]);
  });

  it("answers false at once for a second load while one runs", async () => {
    await start(byUrl({ [SUB_URL]: linksAnswer(["A"]) }));
    native.hold("fetch_subscription");
    const first = s().loadSubscription(SUB_URL);
    await flush();
    expect(s().refreshing).toBe(true);
    expect(await s().loadSubscription(SUB_URL)).toBe(false);
    native.release("fetch_subscription");
    native.take("fetch_subscription").resolve({ status: 404, headers: {}, body: "" });
    await flush();
    native.held.splice(0);
    void first;
  });

  it("changes nothing when the profile it expected was replaced meanwhile", async () => {
    await start(byUrl({ [SUB_URL]: linksAnswer(["A"]) }), stateText(storedProfile(["Old"])));
    const old = s().profile;
    native.hold("fetch_subscription");
    const stale = s().loadSubscription(SUB_URL, { expectedProfile: old, silent: true });
    await flush();
    await s().removeProfile();
    native.take("fetch_subscription").resolve({ status: 404, headers: {}, body: "" });
    native.release("fetch_subscription");
    expect(await stale).toBe(false);
    expect(s().profile).toBeNull();
  });

  it.each([
    ["an HTML page", answer(200, "<html>shop</html>", { "content-type": "text/html" }), "Сервер подписки ответил ошибкой. Попробуйте позже."],
    ["an empty body", answer(200, ""), "В подписке пока нет серверов."],
    ["a network failure", { reject: "connection refused" }, "Не удалось загрузить подписку. Проверьте интернет."],
  ])("keeps the stored profile after %s", async (_name, reply, text) => {
    await start(byUrl({ [SUB_URL]: reply }), stateText(storedProfile(["Kept"])));
    const kept = s().profile;
    expect(await s().refresh()).toBe(false);
    expect(s().profile).toBe(kept);
    expect(s().shownToasts.map((t) => t.text)).toEqual([text]);
  });

  it("refuses a foreign host without a request", async () => {
    await start(byUrl({}));
    expect(await s().loadSubscription("https://other.example.com/abcdef")).toBe(false);
    expect(native.count("fetch_subscription")).toBe(0);
    expect(s().shownToasts.map((t) => t.text)).toEqual([s().t("err_desktop_sub_url")]);
  });

  it("opens the device-limit problem without a toast and clears it with a toast on success", async () => {
    const routes: Record<string, ReturnType<typeof answer>> = { [SUB_URL]: answer(200, "", LIMIT) };
    await start(byUrl(routes));
    expect(await s().loadSubscription(SUB_URL)).toBe(false);
    expect(s().deviceLimit).toMatchObject({ code: "device_limit", url: SUB_URL });
    expect(s().deviceRetrying).toBe(true);
    expect(s().toasts).toEqual([]);
    routes[SUB_URL] = linksAnswer(["A"]);
    await s().retryDeviceLimit();
    await flush();
    expect(s().deviceLimit).toBeNull();
    expect(s().shownToasts.map((t) => t.text)).toEqual(["Устройство подключено"]);
  });
});

describe("refresh schedule", () => {
  const refreshes = () => native.count("fetch_subscription");

  it.each([
    ["0.5 hours from the provider", "0.5", HOUR],
    ["no interval from the provider", undefined, 12 * HOUR],
  ])("runs after %s", async (_name, interval, wait) => {
    const headers: Record<string, string> = interval ? { "profile-update-interval": interval } : {};
    await start(byUrl({ [SUB_URL]: linksAnswer(["A"], headers) }));
    await s().loadSubscription(SUB_URL);
    const after = refreshes();
    await vi.advanceTimersByTimeAsync(wait - 1_000);
    expect(refreshes()).toBe(after);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(refreshes()).toBe(after + 2);
  });

  it("does not fire at once for a 30-day interval", async () => {
    await start(byUrl({ [SUB_URL]: linksAnswer(["A"], { "profile-update-interval": String(30 * 24) }) }));
    await s().loadSubscription(SUB_URL);
    const after = refreshes();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(refreshes()).toBe(after);
  });

  it("is due one interval from now when the last load lies in the future", async () => {
    const future = storedProfile(["A"], { updatedAt: Date.now() + 100 * HOUR });
    await start(byUrl({ [SUB_URL]: linksAnswer(["A"]) }), stateText(future, { subscriptionRefresh: 1 }));
    await vi.advanceTimersByTimeAsync(HOUR - 1_000);
    expect(refreshes()).toBe(0);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(refreshes()).toBe(2);
  });

  it("retries a failing refresh after 1, 2 and 4 minutes, then one interval later", async () => {
    await start(byUrl({}), stateText(storedProfile(["A"], { updatedAt: Date.now() }), { subscriptionRefresh: 1 }));
    const runsAt: number[] = [];
    const began = Date.now();
    let seen = 0;
    for (let minute = 1; minute <= 68; minute++) {
      await vi.advanceTimersByTimeAsync(60_000);
      if (refreshes() > seen) {
        seen = refreshes();
        runsAt.push(Math.round((Date.now() - began) / 60_000));
      }
    }
    expect(runsAt).toEqual([60, 61, 63, 67]);
    await vi.advanceTimersByTimeAsync(59 * 60_000);
    expect(Math.round((Date.now() - began) / 60_000)).toBe(127);
    expect(refreshes() / 2).toBe(5);
  });

  it("waits 60 s when a load is already running, and restarts when the setting changes", async () => {
    await start(byUrl({}), stateText(storedProfile(["A"], { updatedAt: Date.now() }), { subscriptionRefresh: 1 }));
    await vi.advanceTimersByTimeAsync(HOUR - 10_000);
    native.hold("fetch_subscription");
    void s().loadSubscription(SUB_URL);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(refreshes()).toBe(1);
    // the held request times out after 27 s and ends the load
    await vi.advanceTimersByTimeAsync(20_000);
    native.release("fetch_subscription");
    expect(s().refreshing).toBe(false);
    await vi.advanceTimersByTimeAsync(39_000);
    expect(refreshes()).toBe(1);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(refreshes()).toBe(3);
    s().updateSettings({ subscriptionRefresh: "off" });
    await vi.advanceTimersByTimeAsync(48 * HOUR);
    expect(refreshes()).toBe(3);
  });
});

describe("device-limit retry", () => {
  async function limited() {
    const routes: Record<string, ReturnType<typeof answer>> = { [SUB_URL]: answer(200, "", LIMIT) };
    await start(byUrl(routes));
    await s().loadSubscription(SUB_URL);
    return routes;
  }
  const attempts = () => native.count("fetch_subscription") / 2;

  it("retries every 30 s within 10 minutes, only while visible", async () => {
    await limited();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(attempts()).toBe(2);
    native.setHidden(true);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(attempts()).toBe(2);
    native.setHidden(false);
    await vi.advanceTimersByTimeAsync(600_000);
    expect(attempts()).toBe(2 + 16);
    expect(s().deviceRetrying).toBe(false);
  });

  it("retries on focus, but not within 2 s of the last attempt, and after the window too", async () => {
    await limited();
    await vi.advanceTimersByTimeAsync(30_000);
    native.focus();
    await flush();
    expect(attempts()).toBe(2);
    await vi.advanceTimersByTimeAsync(2_001);
    native.focus();
    await flush();
    expect(attempts()).toBe(3);
    await vi.advanceTimersByTimeAsync(700_000);
    const before = attempts();
    native.focus();
    await flush();
    expect(attempts()).toBe(before + 1);
  });

  it("a retry that answers after the subscription was removed brings nothing back", async () => {
    const routes: Record<string, ReturnType<typeof answer>> = { [SUB_URL]: answer(200, "", LIMIT) };
    await start(byUrl(routes), stateText(storedProfile(["Old"])));
    await s().refresh();
    expect(s().deviceLimit).toMatchObject({ code: "device_limit", url: SUB_URL });
    routes[SUB_URL] = linksAnswer(["A"]);
    native.hold("fetch_subscription");
    s().retryDeviceLimit();
    await flush();
    await s().removeProfile();
    native.release("fetch_subscription");
    native.take("fetch_subscription").resolve({ status: 404, headers: {}, body: "" });
    await flush();
    expect(s().profile).toBeNull();
    expect(s().deviceLimit).toBeNull();
  });

  it("Retry after the window opens a new one", async () => {
    await limited();
    await vi.advanceTimersByTimeAsync(601_000);
    expect(s().deviceRetrying).toBe(false);
    s().retryDeviceLimit();
    await flush();
    expect(s().deviceRetrying).toBe(true);
  });

  it("stops after a dismiss; a non-silent load of the same URL brings the dialog back", async () => {
    await limited();
    s().dismissDeviceLimit();
    expect(s().deviceLimit).toBeNull();
    await vi.advanceTimersByTimeAsync(120_000);
    expect(attempts()).toBe(1);
    await s().loadSubscription(SUB_URL);
    expect(s().deviceLimit).toMatchObject({ code: "device_limit" });
  });
});

describe("deep links", () => {
  const links = (list: string[]) => () => ({ value: list });

  it("loads only the last link, rewritten from the sub form, and goes home", async () => {
    native = scriptedNative({
      take_pending_links: links(["rirezudiz://add/https://other.example.com/x", "rirezudiz://sub?abcdef123"]),
      fetch_subscription: byUrl({ [SUB_URL]: linksAnswer(["A"]) }),
    });
    store = await startedStore(native);
    await flush();
    expect(native.argsOf("fetch_subscription").map((a) => a.url)).toEqual([`${SUB_URL}/json`, SUB_URL]);
    expect(s().profile?.url).toBe(SUB_URL);
  });

  it.each([
    ["the same URL", SUB_URL, "info", "Эта подписка уже добавлена", null],
    ["another URL", `https://${HOST}/other12`, null, null, `https://${HOST}/other12`],
    ["a foreign host", "rirezudiz://add/https://other.example.com/abcdef", "error", "foreign", null],
  ])("with a profile, %s", async (_name, link, kind, text, pending) => {
    native = scriptedNative({ read_state: () => ({ value: stateText(storedProfile()) }) });
    store = await startedStore(native);
    native.handlers.take_pending_links = links([link]);
    native.emit("deep-link");
    await flush();
    expect(s().pendingLink).toBe(pending);
    if (kind) expect(s().shownToasts.at(-1)).toMatchObject({ kind, text: text === "foreign" ? s().t("err_desktop_sub_url") : text });
    expect(native.count("fetch_subscription")).toBe(0);
  });

  it("holds a link that arrives while connected for the import dialog", async () => {
    native = scriptedNative({ core_status: () => ({ value: { running: true, mode: "proxy", startedAt: 1, warning: null } }) });
    store = await startedStore(native);
    expect(s()).toMatchObject({ status: "connected", profile: null });
    native.handlers.take_pending_links = links([SUB_URL]);
    native.emit("deep-link");
    await flush();
    expect(s().pendingLink).toBe(SUB_URL);
    expect(native.count("fetch_subscription")).toBe(0);
  });
});
