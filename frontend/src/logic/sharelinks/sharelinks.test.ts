import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { LINKS, REFUSED } from "../__fixtures__/links/corpus";
import { isShareLink, parseShareLink } from "./index";

function parsed(name: string) {
  const link = parseShareLink(LINKS[name] ?? "");
  if (!link) throw new Error(`${name} did not parse`);
  return link;
}

function stream(name: string): Record<string, unknown> {
  return parsed(name).outbound["streamSettings"] as Record<string, unknown>;
}

describe("parseShareLink golden corpus", () => {
  it("gives the committed outbound for every link", async () => {
    const outbounds = Object.fromEntries(Object.entries(LINKS).map(([name, link]) => [name, parseShareLink(link) ?? "refused"]));
    await expect(`${JSON.stringify(outbounds, null, 2)}\n`).toMatchFileSnapshot("../__fixtures__/links/parsed.expected.json");
  });

  it.each(Object.entries(REFUSED))("refuses %s", (_case, text) => {
    expect(parseShareLink(text)).toBeUndefined();
  });
});

describe("parseShareLink details", () => {
  it.each([
    ["vlessPortRange", 443],
    ["hy2PortList", 443],
    ["hy2Mport", 20000],
    ["hy2NoPort", 443],
    ["vmessXtlsNumeric", 8443],
  ])("%s takes port %i", (name, port) => {
    expect(parsed(name).port).toBe(port);
  });

  it.each([
    ["vlessRealityVision", "Frankfurt", "🇩🇪 Frankfurt"],
    ["vlessFragmentAtEncoded", "Join @chan"],
    ["vlessFragmentAtRaw", "Join @chan"],
    ["vmessPadded", "🇳🇱 Amsterdam"],
    ["vmessUrlSafeFragment", "Other Name"],
  ])("%s is named from its fragment (or ps)", (name, ...expected) => {
    expect(expected).toContain(parsed(name).name);
  });

  it.each([
    ["vlessGrpc", "tlsSettings", "a.example.com"],
    ["vlessTcpHttp", "tlsSettings", "a.example.com"],
    ["vlessPeerInsecure", "tlsSettings", "peer.example.com"],
    ["trojanEncodedPassword", "tlsSettings", "trojan.example.com"],
    ["hy2Full", "tlsSettings", "hy.example.com"],
    ["trojanNoSni", "tlsSettings", undefined],
    ["vlessIpv6NoSni", "tlsSettings", undefined],
    ["hy2IpHost", "tlsSettings", undefined],
    ["hy2IpHostV6", "tlsSettings", undefined],
    ["vlessRealityDefaultsPqv", "realitySettings", "www.example.com"],
  ])("%s: %s.serverName is %s", (name, key, serverName) => {
    expect((stream(name)[key] as Record<string, unknown>)["serverName"]).toBe(serverName);
  });

  it("leaves out an xhttp extra nested too deeply to be copied or saved", () => {
    const deep = `{"a":${"[".repeat(20_000)}${"]".repeat(20_000)}}`;
    const link = parseShareLink(`vless://3f1c2a9e-5b7d-4e2f-9a61-0c8d7e6b5a4f@xh.example.com:443?type=xhttp&security=tls&extra=${deep}#deep`);
    const settings = (link?.outbound["streamSettings"] as Record<string, Record<string, unknown>>)["xhttpSettings"];
    expect(settings).toEqual({ path: "/", mode: "auto" });
    expect(() => JSON.stringify(link)).not.toThrow();
  });

  it("keeps + in passwords and keys, and decodes %XX", () => {
    expect(parsed("trojanEncodedPassword").outbound["settings"]).toMatchObject({ servers: [{ password: "p@ss+w0rd" }] });
    expect(parsed("ssSip022").outbound["settings"]).toMatchObject({
      servers: [{ method: "2022-blake3-aes-256-gcm", password: "YctPZ6U7xPPcU+gp3u+0tx/tRizJN9K8y+uKlW2qjlI=" }],
    });
    expect(stream("hy2Full")["finalmask"]).toEqual({ udp: [{ type: "salamander", settings: { password: "ob+pw" } }] });
  });

  it.each(["ssLegacySlash", "ssStandardBase64Slash", "ssSip022"])("%s with / in its Base64 still gives its server", (name) => {
    expect(parsed(name).address).toMatch(/example\.com|192\.0\.2\.5/);
  });

  it("reads an unencoded @ in a trojan password up to the last @", () => {
    expect(parsed("trojanRawAt")).toMatchObject({ address: "host.example.com", port: 443 });
    expect(parsed("trojanRawAt").outbound["settings"]).toMatchObject({ servers: [{ password: "pa@ss" }] });
  });

  it("reads a query whose separators are HTML-escaped", () => {
    expect(stream("vlessHtmlEscaped")).toMatchObject({
      network: "ws",
      security: "tls",
      wsSettings: { path: "/a" },
      tlsSettings: { serverName: "amp.example.com" },
    });
  });

  it("reads a query pair without = as empty, the pairs after it, and a raw / in a value", () => {
    const link = parseShareLink("vless://3f1c2a9e-5b7d-4e2f-9a61-0c8d7e6b5a4f@q.example.com:443?ed&type=ws&path=/ws/a&security=tls&spx#q");
    expect(link).toMatchObject({ address: "q.example.com", port: 443 });
    expect(link?.outbound["streamSettings"]).toMatchObject({ network: "ws", security: "tls", wsSettings: { path: "/ws/a" } });
  });

  it("gives vmess with an unknown tls value no security, and reads numeric aid", () => {
    expect(stream("vmessXtlsNumeric")["security"]).toBe("none");
    expect(parsed("vmessXtlsNumeric").outbound["settings"]).toMatchObject({ vnext: [{ users: [{ alterId: 64 }] }] });
  });

  it("writes a kcp seed and the wechat header", () => {
    expect(stream("vlessKcp")).toEqual({
      network: "kcp",
      kcpSettings: {},
      finalmask: {
        udp: [
          { type: "mkcp-legacy", settings: { value: "s3cr3t" } },
          { type: "mkcp-legacy", settings: { header: "wechat" } },
        ],
      },
      security: "none",
    });
  });

  it.each([
    ["hy2NoAuth", ""],
    ["hy2UserPass", "user:pass"],
  ])("%s keeps its auth %j", (name, auth) => {
    expect(stream(name)["hysteriaSettings"]).toEqual({ version: 2, auth });
  });

  it("adds no salamander without a password", () => {
    expect(stream("hy2SalamanderNoPassword")["finalmask"]).toBeUndefined();
  });

  it.each([
    ["socksBase64", "socks", [{ user: "user", pass: "pass" }]],
    ["socks5Plain", "socks", [{ user: "user", pass: "pass" }]],
    ["socks5NoUser", "socks", undefined],
    ["socksEmptyUser", "socks", undefined],
    ["socksEmptyUserPlain", "socks", undefined],
    ["httpUser", "http", [{ user: "user", pass: "pass" }]],
  ])("%s is a %s proxy with users %j", (name, protocol, users) => {
    const link = parsed(name);
    expect(link.protocol).toBe(protocol);
    expect((link.outbound["settings"] as { servers: Array<{ users?: unknown }> }).servers[0]?.users).toEqual(users);
  });
});

describe("links read the way the core will run them", () => {
  it.each(["vmessTlsTrue", "vmessTlsTrueText"])("%s: a vmess tls flag of true means TLS", (name) => {
    expect(stream(name)).toMatchObject({ network: "ws", security: "tls", tlsSettings: { serverName: "nl.example.com" } });
  });

  it.each([
    ["ssSip002UrlSafe", "chacha20-poly1305"],
    ["ssXchachaIetfAlias", "xchacha20-poly1305"],
    ["ssUpperMethod", "aes-256-gcm"],
    ["ssSip2022Chacha", "2022-blake3-chacha20-poly1305"],
  ])("%s uses the method %s", (name, method) => {
    expect(parsed(name).outbound["settings"]).toMatchObject({ servers: [{ method }] });
  });

  it.each([
    ["vlessMlkem", "mlkem768x25519plus.native.0rtt."],
    ["vlessMlkemPadded", "mlkem768x25519plus.xorpub.1rtt.100-111-1111.75-0-111.50-0-3333."],
  ])("%s keeps its VLESS encryption", (name, prefix) => {
    const settings = parsed(name).outbound["settings"] as { vnext: Array<{ users: Array<{ encryption: string }> }> };
    expect(settings.vnext[0]?.users[0]?.encryption.startsWith(prefix)).toBe(true);
  });

  it("keeps a bracketed IPv6 vmess address and sends no SNI for it", () => {
    expect(parsed("vmessAddBracketedV6").address).toBe("[2001:db8::20]");
    expect(stream("vmessAddBracketedV6")["tlsSettings"]).toEqual({ alpn: ["h2", "http/1.1"], fingerprint: "chrome", serverName: "nl.example.com" });
  });
});

describe("isShareLink", () => {
  it.each([
    ["vless://x", true],
    ["  VMESS://x", true],
    ["hy2://x", true],
    ["ss://", true],
    ["tuic://x", false],
    ["vless:/x", false],
    ["https//x", false],
    ["", false],
  ])("%j → %s", (text, expected) => {
    expect(isShareLink(text)).toBe(expected);
  });
});

describe("parsers never throw", () => {
  const schemes = ["vless", "vmess", "trojan", "ss", "hysteria2", "hy2", "socks", "socks5", "http", "https", "VLESS"];
  it("on arbitrary text after any supported scheme", () => {
    fc.assert(
      fc.property(fc.constantFrom(...schemes), fc.string({ unit: "binary" }), (scheme, rest) => {
        expect(() => parseShareLink(`${scheme}://${rest}`)).not.toThrow();
      }),
      { numRuns: 2000 },
    );
  });

  it("on link-shaped text built from the characters links use", () => {
    const piece = fc.string({ unit: fc.constantFrom(...'ab1:@/?#&=[]%-_+,.{}"'.split("")) });
    fc.assert(
      fc.property(fc.constantFrom(...schemes), piece, (scheme, rest) => {
        expect(() => parseShareLink(`${scheme}://${rest}`)).not.toThrow();
      }),
      { numRuns: 2000 },
    );
  });
});
