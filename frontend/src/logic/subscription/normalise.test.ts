import { describe, expect, it } from "vitest";
import { checkDesktopSubscriptionUrl, maskSubscriptionUrl, normaliseSubscriptionInput, rewriteSubLink } from "./normalise";

const HOST = "sub.example.com";
const key = (n: number) => "k".repeat(n);

describe("normaliseSubscriptionInput", () => {
  it.each([
    [`rirezudiz://add/https%3A%2F%2F${HOST}%2Fa`, `https://${HOST}/a`],
    [`x://import?url=https://${HOST}/a&x=1`, `https://${HOST}/a&x=1`],
    ["rirezudiz://sub?KEY123", `https://${HOST}/KEY123`],
    [`rirezudiz://install-sub/?url=https%3A%2F%2F${HOST}%2Fb&name=x`, `https://${HOST}/b`],
    [key(6), `https://${HOST}/${key(6)}`],
    [key(64), `https://${HOST}/${key(64)}`],
    [`${HOST}/abc`, `https://${HOST}/abc`],
    [`HTTPS://${HOST.toUpperCase()}/Abc`, `https://${HOST}/Abc`],
    [`  https://${HOST}/a  `, `https://${HOST}/a`],
  ])("%s → %s", (input, expected) => {
    expect(normaliseSubscriptionInput(input, HOST)).toEqual({ ok: true, value: expected });
  });

  it("takes the default host without its scheme and trailing slashes", () => {
    expect(normaliseSubscriptionInput(key(8), `https://${HOST}//`)).toEqual({ ok: true, value: `https://${HOST}/${key(8)}` });
  });

  it.each([key(5), key(65), "hello world", "ftp://x/y", ""])("refuses %j", (input) => {
    const result = normaliseSubscriptionInput(input, HOST);
    expect(result.ok).toBe(false);
    if (!result.ok) expect(result.error).toMatchObject({ name: "SubscriptionError", code: "invalid_url" });
  });

  it("does not read an https text as a deep link", () => {
    expect(normaliseSubscriptionInput(`HTTPS://${HOST}/sub/x`, HOST)).toEqual({ ok: true, value: `https://${HOST}/sub/x` });
  });
});

describe("checkDesktopSubscriptionUrl", () => {
  const long = (total: number) => `https://${HOST}/${"a".repeat(total - `https://${HOST}/`.length)}`;
  it.each([
    [`https://${HOST}:443/a`, true],
    [`https://${HOST}:8443/a`, false],
    [`https://eu.${HOST}/a`, false],
    [`http://${HOST}/a`, false],
    [`https://user:pass@${HOST}/a`, false],
    [`https://${HOST}/`, false],
    [`https://${HOST}///`, false],
    [long(4096), true],
    [long(4097), false],
    [`https://${HOST}/a b`, false],
    [`https://${HOST}/a\tb`, false],
    [`https://${HOST}/a\\b`, false],
    [`HTTPS://${HOST.toUpperCase()}/a`, true],
    [key(10), true],
  ])("%s → %s", (input, accepted) => {
    const result = checkDesktopSubscriptionUrl(input, HOST);
    expect(result.ok).toBe(accepted);
    if (!result.ok) expect(result.error.code).toBe("invalid_url");
  });
});

it.each([
  ["rirezudiz://sub?x", "rirezudiz://add?x"],
  ["rirezudiz://sub/x", "rirezudiz://add/x"],
  ["rirezudiz://subscription/x", "rirezudiz://subscription/x"],
])("rewriteSubLink(%s)", (input, expected) => {
  expect(rewriteSubLink(input, "rirezudiz")).toBe(expected);
});

it("masks the key of a subscription URL", () => {
  const masked = maskSubscriptionUrl(`https://${HOST}/abcdef123456`);
  expect(masked).toBe(`https://${HOST}/abc•••56`);
  expect(masked).not.toContain("def1234");
});
