import { describe, expect, it } from "vitest";
import { isServerHost } from "./host";

describe("isServerHost", () => {
  it.each([
    "example.com",
    "a-b.example.com",
    "_srv.example.com",
    "example.com.",
    "localhost",
    "xn--p1ai",
    "203.0.113.10",
    "0.0.0.0",
    "255.255.255.255",
    "2001:db8::10",
    "::",
    "::1",
    "1:2:3:4:5:6:7:8",
    "1:2:3:4:5:6:7::",
    "::ffff:192.0.2.1",
    "64:ff9b::192.0.2.1",
    "[2001:db8::10]",
    `${"a".repeat(63)}.example.com`,
  ])("accepts %s", (host) => {
    expect(isServerHost(host)).toBe(true);
  });

  it.each([
    "",
    "203.0.113.410",
    "203.0.113",
    "203.0.113.10.5",
    "203.0.113.010",
    "1234",
    "https://example.com/",
    "fGfdt0&",
    "exa mple.com",
    "пример.рф",
    "-bad.example.com",
    "bad-.example.com",
    "a..example.com",
    ".example.com",
    `${"a".repeat(64)}.example.com`,
    `${"a.".repeat(127)}aa`,
    "2001:db8:::1",
    "1::2::3",
    "1:2:3:4:5:6:7:8:9",
    "1:2:3:4:5:6:7",
    "12345::1",
    "fe80::1%eth0",
    "::ffff:192.0.2.256",
    "[example.com]",
    "[2001:db8::10",
  ])("refuses %j", (host) => {
    expect(isServerHost(host)).toBe(false);
  });
});
