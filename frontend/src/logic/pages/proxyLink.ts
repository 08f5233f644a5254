// Telegram proxy links typed by the user. Only a link that passes every rule is rebuilt, from
// its decoded values, and only the rebuilt link is ever opened.

export const MAX_PROXY_LINK = 2048;
const KEYS = ["server", "port", "secret"] as const;
const SERVER = /^[A-Za-z0-9.:-]{1,253}$/;
const PORT = /^[0-9]{1,5}$/;
const SECRET = /^[A-Za-z0-9_=-]{16,512}$/;

function isProxyAddress(url: URL, linkHost: string): boolean {
  if (url.protocol === "tg:") return url.hostname.toLowerCase() === "proxy" && url.port === "" && url.pathname === "";
  return url.protocol === "https:" && url.hostname.toLowerCase() === linkHost.toLowerCase() && url.port === "" && url.pathname === "/proxy";
}

// The `tg://proxy` link to open, or null when the text is not an acceptable proxy link.
export function proxyLinkFromInput(input: string, linkHost: string): string | null {
  const text = input.trim();
  // An explicit port on the https form is refused too: `:443` would vanish in parsing.
  if (text === "" || text.length > MAX_PROXY_LINK || text.includes("#") || !URL.canParse(text)) return null;
  if (/^https:\/\/[^/?]*:/i.test(text)) return null;
  const url = new URL(text);
  if (url.username !== "" || url.password !== "" || !isProxyAddress(url, linkHost)) return null;
  const params = [...new URLSearchParams(url.search)];
  if (params.length !== KEYS.length) return null;
  const values = new Map(params);
  if (values.size !== KEYS.length || !KEYS.every((k) => values.has(k))) return null;
  const server = values.get("server")!;
  const port = values.get("port")!;
  const secret = values.get("secret")!;
  if (!SERVER.test(server) || !PORT.test(port) || !SECRET.test(secret)) return null;
  const portNumber = Number(port);
  if (portNumber < 1 || portNumber > 65535) return null;
  const e = encodeURIComponent;
  return `tg://proxy?server=${e(server)}&port=${e(port)}&secret=${e(secret)}`;
}
