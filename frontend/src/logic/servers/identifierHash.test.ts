import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { identifierHash } from "./identifierHash";

/** The same hash in exact integer arithmetic, as an independent reference. */
function referenceHash(text: string): string {
  let hash = 0x811c9dc5n;
  for (let i = 0; i < text.length; i += 1) {
    hash = ((hash ^ BigInt(text.charCodeAt(i))) * 16777619n) % 2n ** 32n;
  }
  return hash.toString(16).padStart(8, "0");
}

describe("identifierHash", () => {
  it.each([
    ["", "811c9dc5"],
    ["abc", "1a47e90b"],
  ])("hashes %j to %s", (text, expected) => {
    expect(identifierHash(text)).toBe(expected);
  });

  it("hashes a non-BMP character as its two UTF-16 code units", () => {
    expect(identifierHash("🇩🇪")).toBe(identifierHash("\ud83c\udde9\ud83c\uddea"));
    expect(identifierHash("🇩🇪")).toBe(referenceHash("🇩🇪"));
  });

  it("stays exact on a long text", () => {
    const long = "Сервер|vless|203.0.113.10:443|".repeat(500);
    expect(identifierHash(long)).toBe(referenceHash(long));
  });

  it("matches exact integer arithmetic on any text, as 8 lower-case hex digits", () => {
    fc.assert(
      fc.property(fc.string({ unit: "binary" }), (text) => {
        const hash = identifierHash(text);
        expect(hash).toMatch(/^[0-9a-f]{8}$/);
        expect(hash).toBe(referenceHash(text));
      }),
    );
  });
});
