import { describe, expect, it } from "vitest";
import { proxyLinkFromInput } from "./proxyLink";

const HOST = "t.example";
const S = "0123456789abcdef"; // 16 characters
const q = (extra = "") => `server=proxy.example.com&port=443&secret=${S}${extra}`;

describe("proxyLinkFromInput", () => {
  it.each([
    ["a fourth key", `tg://proxy?${q("&x=1")}`],
    ["a repeated key", `tg://proxy?${q("&port=443")}`],
    ["a missing key", `tg://proxy?server=a.b&port=443`],
    ["port 0", `tg://proxy?server=a.b&port=0&secret=${S}`],
    ["port 65536", `tg://proxy?server=a.b&port=65536&secret=${S}`],
    ["a port of 6 digits", `tg://proxy?server=a.b&port=000443&secret=${S}`],
    ["a 15-character secret", `tg://proxy?server=a.b&port=443&secret=${S.slice(1)}`],
    ["a 513-character secret", `tg://proxy?server=a.b&port=443&secret=${"a".repeat(513)}`],
    ["a 254-character server", `tg://proxy?server=${"a".repeat(254)}&port=443&secret=${S}`],
    ["a server with a space", `tg://proxy?server=a%20b&port=443&secret=${S}`],
    ["a non-ASCII letter in the server", `tg://proxy?server=%D0%B0.b&port=443&secret=${S}`],
    ["a secret with a slash", `tg://proxy?server=a.b&port=443&secret=${S}%2F`],
    ["a path on tg", `tg://proxy/?${q()}`],
    ["another tg host", `tg://resolve?${q()}`],
    ["a fragment", `tg://proxy?${q()}#x`],
    ["an empty fragment", `tg://proxy?${q()}#`],
    ["a user name", `https://user@${HOST}/proxy?${q()}`],
    ["another https host", `https://evil.example/proxy?${q()}`],
    ["an http scheme", `http://${HOST}/proxy?${q()}`],
    ["an explicit https port", `https://${HOST}:443/proxy?${q()}`],
    ["another https path", `https://${HOST}/socks?${q()}`],
    ["not a URL", "proxy server"],
    ["too long", `tg://proxy?${q()}&pad=${"a".repeat(2048)}`],
  ])("refuses %s", (_name, text) => {
    expect(proxyLinkFromInput(text, HOST)).toBeNull();
  });

  it.each([
    ["the tg form", `tg://proxy?secret=${S}&port=443&server=proxy.example.com`],
    ["the https form", `https://${HOST}/proxy?port=443&server=proxy.example.com&secret=${S}`],
    ["with spaces around", `  tg://proxy?${q()}  `],
  ])("accepts %s and rebuilds it as server, port, secret", (_name, text) => {
    expect(proxyLinkFromInput(text, HOST)).toBe(`tg://proxy?server=proxy.example.com&port=443&secret=${S}`);
  });

  it("rebuilds from decoded values with encoding", () => {
    expect(proxyLinkFromInput(`tg://proxy?server=%5B::1%5D&port=1&secret=${S}%3D`, HOST)).toBeNull();
    expect(proxyLinkFromInput(`tg://proxy?server=::1&port=1&secret=${S}%3D`, HOST)).toBe(`tg://proxy?server=%3A%3A1&port=1&secret=${S}%3D`);
  });
});
