import { describe, expect, it } from "vitest";
import { base64, LINES, LONG_LINE, PLAIN_BODY, placeholder, vless, wrap76, xrayEntry } from "./__fixtures__/bodies";
import { REFUSED } from "../__fixtures__/links/corpus";
import { decodeSubscriptionBody } from "./decode";
import { MAX_JSON_DEPTH } from "../xray/json";

const names = (body: string) => decodeSubscriptionBody(body).servers.map((s) => s.name);
const PLAIN_NAMES = ["Amsterdam", "Frankfurt", "Helsinki"];

describe("decodeSubscriptionBody", () => {
  it("reads plain lines with CRLF, BOM, comments, blanks and a bad link", () => {
    const decoded = decodeSubscriptionBody(PLAIN_BODY);
    expect(decoded.format).toBe("plain");
    expect(decoded.servers.map((s) => s.name)).toEqual(PLAIN_NAMES);
    expect(decoded.skipped).toEqual(["vless://broken"]);
  });

  it("counts links the core could not run among the skipped lines", () => {
    const unusable = [REFUSED["networkUnknown"], REFUSED["ssStreamCipher"], REFUSED["hostOctetAbove255"], REFUSED["vlessTypeHttp"]];
    const decoded = decodeSubscriptionBody([LINES[0], ...unusable].join("\n"));
    expect(decoded.servers.map((s) => s.name)).toEqual(["Amsterdam"]);
    expect(decoded.skipped).toEqual(unusable);
  });

  it("cuts a long skipped line to 120 characters and an ellipsis", () => {
    const { skipped } = decodeSubscriptionBody(`${LINES[0]}\n${LONG_LINE}`);
    expect(skipped).toEqual([`${LONG_LINE.slice(0, 120)}…`]);
  });

  it.each([
    ["standard Base64 wrapped at 76", wrap76(base64(PLAIN_BODY))],
    ["URL-safe Base64 without padding", base64(PLAIN_BODY, true)],
  ])("reads %s", (_name, body) => {
    const decoded = decodeSubscriptionBody(body);
    expect(decoded.format).toBe("base64");
    expect(decoded.servers.map((s) => s.name)).toEqual(PLAIN_NAMES);
  });

  it("reads Base64 without links as plain text of unknown format", () => {
    expect(decodeSubscriptionBody(base64("just words, no links"))).toMatchObject({ servers: [], format: "unknown" });
  });

  it("makes repeated ids unique", () => {
    const ids = decodeSubscriptionBody(`${LINES[0]}\n${LINES[0]}`).servers.map((s) => s.id);
    expect(ids[1]).toBe(`${ids[0]}-1`);
  });

  it.each([
    ["an array of configurations", JSON.stringify([xrayEntry("🇳🇱 A"), xrayEntry("🇩🇪 B", "203.0.113.11")]), ["A", "B"], 0],
    ["a single object", JSON.stringify(xrayEntry("🇳🇱 A")), ["A"], 0],
    ["a mixed array", JSON.stringify([xrayEntry("A"), vless("L"), 5, "vless://broken", { x: 1 }]), ["A", "L"], 3],
  ])("reads Xray JSON: %s", (_name, body, expected, skippedCount) => {
    const decoded = decodeSubscriptionBody(body);
    expect(decoded.format).toBe("xray-json");
    expect(decoded.servers.map((s) => s.name)).toEqual(expected);
    expect(decoded.skipped).toHaveLength(skippedCount);
  });

  it("falls through to lines when a text starting with [ is not JSON", () => {
    expect(decodeSubscriptionBody(`[oops\n${LINES[0]}`)).toMatchObject({ format: "plain" });
  });

  it.each([
    ["", "unknown"],
    ["   \n", "unknown"],
    ["<!doctype html><p>hi</p>", "html"],
  ])("format of %j is %s", (body, format) => {
    expect(decodeSubscriptionBody(body)).toMatchObject({ servers: [], format });
  });

  it.each([
    ["lists", "[".repeat(4104) + "]".repeat(4104)],
    ["objects", '{"a":'.repeat(2000) + "1" + "}".repeat(2000)],
    ["an Xray object around them", `{"outbounds":[],"x":${"[".repeat(4000)}${"]".repeat(4000)}}`],
  ])("reads a body of %s nested thousands of levels deep as of unknown format", (_, body) => {
    expect(decodeSubscriptionBody(body)).toEqual({ servers: [], skipped: [], format: "unknown" });
  });

  it("still reads JSON nested up to the bound, brackets in texts not counted", () => {
    const deep = `[${"[".repeat(MAX_JSON_DEPTH - 1)}${"]".repeat(MAX_JSON_DEPTH - 1)},"${"[".repeat(600)}"]`;
    expect(decodeSubscriptionBody(deep).format).toBe("xray-json");
  });

  it("keeps placeholders for the usability check", () => {
    expect(decodeSubscriptionBody(placeholder("⚠️ Подписка истекла")).servers[0]?.placeholder).toBe(true);
  });
  it("names flags", () => {
    expect(names(LINES[0]!)).toEqual(["Amsterdam"]);
    expect(decodeSubscriptionBody(LINES[0]!).servers[0]?.flag).toBe("🇳🇱");
  });
});
