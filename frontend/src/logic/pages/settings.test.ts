import { describe, expect, it } from "vitest";
import { supportTarget } from "../ui/links";
import { addApp, appEntryParts, filterProcesses, maskSubscriptionUrl, processListStale, socksPortFromInput } from "./settings";

describe("maskSubscriptionUrl", () => {
  it.each([
    ["https://sub.example/s/abcdef123", "https://sub.example/s/abcd••••••"],
    ["https://sub.example/s/abc", "https://sub.example/s/abc••••••"],
    ["https://sub.example/s/abcdef/", "https://sub.example/s/abcd••••••/"],
    ["https://sub.example/s/abcdef?key=secret&x=1", "https://sub.example/s/abcd••••••?••••••"],
    ["https://sub.example/abcdef#token", "https://sub.example/abcd••••••#••••••"],
    ["https://sub.example/?token=1", "https://sub.example/?••••••"],
    ["not a url", "••••••"],
  ])("%s reads %s", (url, shown) => {
    expect(maskSubscriptionUrl(url)).toBe(shown);
  });
});

describe("socksPortFromInput", () => {
  it.each([
    ["1023", null],
    ["65001", null],
    ["abc", null],
    ["", null],
    ["10.8", null],
    ["1024", 1024],
    ["65000", 65000],
    [" 10808 ", 10808],
  ])("%j gives %s", (text, port) => {
    expect(socksPortFromInput(text)).toBe(port);
  });
});

describe("application list", () => {
  it.each([
    [[], "Discord.exe", { ok: true, apps: ["Discord.exe"] }],
    [[], "C:\\Games\\app.exe", { ok: true, apps: ["C:/Games/app.exe"] }],
    [[], "discord", { ok: false, reason: "invalid" }],
    [["Discord.exe"], "Discord.exe", { ok: false, reason: "duplicate" }],
    [["Discord.exe"], "discord.exe", { ok: true, apps: ["Discord.exe", "discord.exe"] }],
    [Array.from({ length: 128 }, (_, i) => `a${i}.exe`), "b.exe", { ok: false, reason: "full" }],
  ])("%j + %s", (apps, text, result) => {
    expect(addApp(apps, text)).toEqual(result);
  });

  it.each([
    ["Discord.exe", { file: "Discord.exe", folder: null }],
    ["C:/Games/Steam/steam.exe", { file: "steam.exe", folder: "C:/Games/Steam" }],
  ])("%s shows as %j", (entry, parts) => {
    expect(appEntryParts(entry)).toEqual(parts);
  });
});

describe("process picker", () => {
  it.each([
    [{ list: null, failed: false, readAt: 0 }, 1_000, true],
    [{ list: ["a.exe"], failed: false, readAt: 1_000 }, 30_999, false],
    [{ list: ["a.exe"], failed: false, readAt: 1_000 }, 31_000, true],
    [{ list: [], failed: true, readAt: 1_000 }, 1_001, true],
  ])("%j at %d is stale: %s", (cache, now, stale) => {
    expect(processListStale(cache, now)).toBe(stale);
  });

  it("searches in any case", () => {
    expect(filterProcesses(["Discord.exe", "steam.exe", "C:/x/DISCO.exe"], "disc")).toEqual(["Discord.exe", "C:/x/DISCO.exe"]);
  });
});

describe("support link", () => {
  it.each([
    [undefined, { via: "web", url: "https://bot.example/b" }],
    ["https://help.example/chat", { via: "web", url: "https://help.example/chat" }],
    ["tg://resolve?domain=zelvik_help", { via: "opener", url: "tg://resolve?domain=zelvik_help" }],
    ["mailto:help@example.com", { via: "web", url: "https://bot.example/b" }],
    ["http://help.example", { via: "web", url: "https://bot.example/b" }],
    ["https://user:pw@help.example", { via: "web", url: "https://bot.example/b" }],
  ])("%s leads to %j", (url, target) => {
    expect(supportTarget(url, "https://bot.example/b")).toEqual(target);
  });
});
