import { describe, expect, it } from "vitest";
import { isValidAppPath, isValidAppRoutes } from "./appPaths";

describe("isValidAppPath", () => {
  it.each([
    ["Discord.exe", "Discord.exe"],
    ["  app.exe ", "app.exe"],
    ["APP.EXE", "APP.EXE"],
    ["C:/Games/app.exe", "C:/Games/app.exe"],
    ["C:\\Games\\app.exe", "C:/Games/app.exe"],
    ["d:\\Program Files (x86)\\Tool\\tool.exe", "d:/Program Files (x86)/Tool/tool.exe"],
    [`${"a".repeat(251)}.exe`, `${"a".repeat(251)}.exe`],
    [`C:/${"d/".repeat(1020)}a.exe`, `C:/${"d/".repeat(1020)}a.exe`],
  ])("accepts %j as %j", (input, normal) => {
    expect(isValidAppPath(input)).toBe(normal);
  });

  it.each([
    ["not a text", 42],
    ["an empty text", ""],
    ["only .exe", ".exe"],
    ["a .com program", "app.com"],
    ["a bare name with a colon", "a:b.exe"],
    ["an empty component", "C:/Games//app.exe"],
    ["a component ending in a space", "C:/Games /app.exe"],
    ["a component ending in a dot", "C:/Games./app.exe"],
    ["a relative path", "Games/app.exe"],
    ["a UNC path", "//srv/share/a.exe"],
    ["a UNC path with backslashes", "\\\\srv\\share\\a.exe"],
    ["a control character", "ap\u0001p.exe"],
    ["a double quote", '"app.exe"'],
    ["a wildcard", "a*.exe"],
    ["a pipe", "a|b.exe"],
    ["a last component of 256 characters", `${"a".repeat(252)}.exe`],
    ["a text of 2049 characters", `C:/${"d/".repeat(1020)}ab.exe`],
  ])("refuses %s", (_case, input) => {
    expect(isValidAppPath(input)).toBeUndefined();
  });
});

describe("isValidAppRoutes", () => {
  const apps = (n: number): string[] => Array.from({ length: n }, (_, i) => `app${i}.exe`);
  it.each([
    ["128 apps", { mode: "include", apps: apps(128) }, true],
    ["129 apps", { mode: "include", apps: apps(129) }, false],
    ["no apps", { mode: "all", apps: [] }, true],
    ["case-different names", { mode: "exclude", apps: ["Discord.exe", "discord.exe"] }, true],
    ["exact duplicates", { mode: "exclude", apps: ["a.exe", "a.exe"] }, false],
    ["an entry not in normal form", { mode: "include", apps: ["C:\\a.exe"] }, false],
    ["an unknown mode", { mode: "some", apps: [] }, false],
    ["apps not a list", { mode: "all", apps: "a.exe" }, false],
    ["null", null, false],
  ])("%s → %s", (_case, value, expected) => {
    expect(isValidAppRoutes(value)).toBe(expected);
  });
});
