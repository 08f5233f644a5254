import { describe, expect, it } from "vitest";
import { base64, USERINFO } from "./__fixtures__/bodies";
import { readMeta, requestHeaders } from "./headers";

const TG = "t.example.org";
// "1;0…010;100;0;50" of the given length
const padded = (length: number) => `1;${"10".padStart(length - 11, "0")};100;0;50`;
const meta = (headers: Record<string, string | string[]>) => readMeta(headers, TG);

describe("readMeta", () => {
  it.each([
    [USERINFO, { upload: 1, download: 2, total: 10737418240, expire: 1767225600 }],
    ["upload=0; download=5; total=0; expire=1767225600000", { upload: 0, download: 5, total: 0, expire: 1767225600 }],
    ["upload=-5, junk, =3, download=x, total=7", { upload: 0, download: 0, total: 7, expire: null }],
    ["expire=0", { upload: 0, download: 0, total: 0, expire: null }],
    ["expire=9000000000000000", { upload: 0, download: 0, total: 0, expire: null }],
  ])("usage from %j", (value, usage) => {
    expect(meta({ "Subscription-Userinfo": value }).usage).toEqual(usage);
  });

  it("has no usage without a valid piece", () => {
    expect(meta({ "subscription-userinfo": "junk; =; a=b" }).usage).toBeUndefined();
  });

  it.each([
    [`base64:${base64("🇳🇱 Zelvik")}`, "🇳🇱 Zelvik"],
    ["BASE64:!!!", undefined],
    ["  Plain  ", "Plain"],
    ["   ", undefined],
  ])("title %j", (value, title) => {
    expect(meta({ "profile-title": value }).title).toBe(title);
  });

  it.each([
    ["1;10;100;0;50", { regular: { used: 10, total: 100 }, white: { used: 0, total: 50 } }],
    [padded(72), { regular: { used: 10, total: 100 }, white: { used: 0, total: 50 } }],
    [padded(73), undefined],
    ["2;10;100;0;50", undefined],
    ["1;9007199254740993;1;1;1", undefined],
  ])("pools %j", (value, pools) => {
    expect(meta({ "x-zelvik-traffic": value }).pools).toEqual(pools);
  });

  it.each([
    ["@support_bot", `https://${TG}/support_bot`],
    ["tg://resolve?domain=x", "tg://resolve?domain=x"],
    ["//x.example/y", "https://x.example/y"],
    ["example.com/help", "https://example.com/help"],
  ])("support-url %j", (value, url) => {
    expect(meta({ "support-url": value }).supportUrl).toBe(url);
  });

  it.each([
    ["0", undefined],
    ["-1", undefined],
    ["abc", undefined],
    ["12", 12],
  ])("interval %j", (value, hours) => {
    expect(meta({ "profile-update-interval": value }).updateIntervalHours).toBe(hours);
  });

  it("keeps the refill date key with null for a bad value, and leaves it out when absent", () => {
    expect(meta({ "subscription-refill-date": "soon" })).toHaveProperty("refillDate", null);
    expect(meta({})).not.toHaveProperty("refillDate");
  });

  it.each([
    [{ "x-hwid-limit": "true" }, true],
    [{ "x-hwid-limit": "true", "x-hwid-not-supported": "true" }, false],
    [{ "x-hwid-max-devices-reached": " TRUE " }, true],
    [{ "X-Hwid-Max-Devices-Reached": ["true", "false"] }, true],
  ])("device limit from %j", (headers, reached) => {
    const m = meta(headers);
    expect(m.hwidMaxDevicesReached).toBe(reached);
    expect(m.hwidLimitReached).toBe(reached);
  });

  it("takes the first non-empty announcement header", () => {
    expect(meta({ announce: " ", "x-announce": `base64:${base64("Привет")}`, "x-sub-announce": "later" }).announce).toBe("Привет");
  });
});

it.each([
  ["ru", "ru-RU,ru;q=0.9,en;q=0.8"],
  ["en", "en-US,en;q=0.9"],
])("request headers in order (%s)", (lang, language) => {
  const headers = requestHeaders({ hwid: "h1", os: "Linux", osVersion: "12", model: "" }, "1.0.11", lang);
  expect(Object.entries(headers)).toEqual([
    ["User-Agent", "RirezuDIZ/1.0.11 (Windows)"],
    ["Accept", "*/*"],
    ["x-hwid", "h1"],
    ["x-device-os", "Linux"],
    ["x-ver-os", "12"],
    ["x-device-model", "PC"],
    ["Accept-Language", language],
  ]);
  expect(requestHeaders(null, "", lang)["User-Agent"]).toBe("RirezuDIZ/1.0.0 (Windows)");
});
