import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { decodeBase64Text } from "./base64";

function encode(text: string, urlSafe: boolean, padded: boolean): string {
  let out = btoa(String.fromCharCode(...new TextEncoder().encode(text)));
  if (urlSafe) out = out.replace(/\+/g, "-").replace(/\//g, "_");
  return padded ? out : out.replace(/=+$/, "");
}

describe("decodeBase64Text", () => {
  it.each([
    ["standard, padded", "aGVsbG8gd29ybGQ=", "hello world"],
    ["white space and line breaks", "aGVs\nbG8g\r\nd29y bGQ", "hello world"],
    ["URL-safe without padding", "Pz4_Pz8-YT8", "?>???>a?"],
    ["UTF-8 text", "8J+HqfCfh6og0J/RgNC40LLQtdGC", "🇩🇪 Привет"],
    ["white space outside ASCII and a URL-safe tail", "aGVs\u00a0bG8g\u3000d29y bGQ_Pw", "hello world??"],
    ["bytes opened by a byte order mark, without it", "77u/aGk=", "hi"],
    ["a byte order mark inside the bytes, kept", "aGnvu79oaQ==", "hi\ufeffhi"],
  ])("decodes %s", (_case, input, expected) => {
    expect(decodeBase64Text(input)).toBe(expected);
  });

  it.each([
    ["empty", ""],
    ["only white space", " \n "],
    ["length 4k+1 after stripping =", "aGVsb="],
    ["invalid UTF-8", "/w=="],
    ["a UTF-8 sequence cut short by an ASCII byte", "YcNi"],
    ["a UTF-8 sequence cut short by the end", "4oI="],
    ["a character outside both alphabets", "aGVs*G8="],
    ["data after the padding", "YQ==YQ"],
    ["a share link", "vless://id@host:443"],
  ])("refuses %s", (_case, input) => {
    expect(decodeBase64Text(input)).toBeUndefined();
  });

  it("round-trips any text in both alphabets, with or without padding", () => {
    fc.assert(
      fc.property(fc.string({ unit: "grapheme", minLength: 1 }), fc.boolean(), fc.boolean(), (text, urlSafe, padded) => {
        expect(decodeBase64Text(encode(text, urlSafe, padded))).toBe(text);
      }),
    );
  });
});
