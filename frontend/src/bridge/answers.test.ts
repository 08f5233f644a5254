import { describe, expect, it } from "vitest";
import { headerValue, isOkStatus, isStorageRejection, isWindowsDevice } from "./answers";

describe("subscription answers", () => {
  const headers = { "Content-Type": ["text/plain", "application/json"], "profile-title": "Zelvik", empty: [] as string[] };

  it.each([
    ["content-type", "text/plain"],
    ["CONTENT-TYPE", "text/plain"],
    ["Profile-Title", "Zelvik"],
    ["empty", undefined],
    ["missing", undefined],
  ])("header %s reads %j", (name, expected) => {
    expect(headerValue(headers, name)).toBe(expected);
  });

  it.each([
    [199, false],
    [200, true],
    [299, true],
    [300, false],
  ])("status %d is ok: %s", (status, expected) => {
    expect(isOkStatus({ status })).toBe(expected);
  });
});

describe("other readings", () => {
  it("recognises the storage rejection and the Windows device", () => {
    expect([isStorageRejection("storage"), isStorageRejection("Storage"), isStorageRejection({ code: "storage" })]).toEqual([true, false, false]);
    expect([isWindowsDevice({ os: "Windows" }), isWindowsDevice({ os: "Linux" }), isWindowsDevice(null)]).toEqual([true, false, false]);
  });
});
