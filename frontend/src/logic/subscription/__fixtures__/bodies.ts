// Subscription bodies and headers with synthetic values only (example.com, 203.0.113.0/24).

const UUID = "3f1c2a9e-5b7d-4e2f-9a61-0c8d7e6b5a4f";
const ZERO = "00000000-0000-0000-0000-000000000000";

export function vless(name: string, host = "nl.example.com", port = 443, id = UUID): string {
  return `vless://${id}@${host}:${port}?type=tcp&security=tls&sni=${host}#${encodeURIComponent(name)}`;
}

export function placeholder(name: string): string {
  return vless(name, "0.0.0.0", 1, ZERO);
}

export function base64(text: string, urlSafe = false): string {
  const bytes = new TextEncoder().encode(text);
  const encoded = btoa(String.fromCharCode(...bytes));
  return urlSafe ? encoded.replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "") : encoded;
}

export function wrap76(text: string): string {
  return text.replace(/.{76}/g, "$&\n");
}

export const LINES = [vless("🇳🇱 Amsterdam"), vless("🇩🇪 Frankfurt", "de.example.com"), vless("🇫🇮 Helsinki", "fi.example.com")];

export const PLAIN_BODY = ["\uFEFF# a comment", LINES[0], "", "// another comment", LINES[1], "vless://broken", LINES[2]].join("\r\n");

export const LONG_LINE = `not a link ${"x".repeat(200)}`;

export function xrayEntry(name: string, address = "203.0.113.10"): Record<string, unknown> {
  return {
    remarks: name,
    outbounds: [
      {
        tag: "proxy",
        protocol: "vless",
        settings: { vnext: [{ address, port: 443, users: [{ id: UUID, encryption: "none" }] }] },
        streamSettings: { network: "tcp", security: "tls" },
      },
      { tag: "direct", protocol: "freedom" },
    ],
  };
}

export const USERINFO = "upload=1; download=2; total=10737418240; expire=1767225600";
