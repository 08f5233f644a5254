/**
 * The values the core accepts where a link names a transport, a cipher or a mode. A link that asks
 * for anything else would be shown and chosen, and the core would then refuse the whole
 * configuration at connect; such a link yields no server instead.
 */

/** Transport names the core reads under other spellings, mapped to the ones we write. */
const TRANSPORT_ALIASES = new Map([
  ["splithttp", "xhttp"],
  ["websocket", "ws"],
  ["raw", "tcp"],
  ["mkcp", "kcp"],
]);

/**
 * Transports a share link can ask for. The HTTP/2 transport (`http`, `h2`) and QUIC are gone from
 * the core: a link that asks for them yields no server.
 */
const TRANSPORTS: ReadonlySet<string> = new Set(["tcp", "ws", "httpupgrade", "xhttp", "grpc", "kcp"]);

/** The transport for a link's `network` (any case, default `tcp`); undefined when the core has none. */
export function transportOf(network: string | undefined): string | undefined {
  const lower = (network ?? "").toLowerCase() || "tcp";
  const name = TRANSPORT_ALIASES.get(lower) ?? lower;
  return TRANSPORTS.has(name) ? name : undefined;
}

const XHTTP_MODES: ReadonlySet<string> = new Set(["auto", "packet-up", "stream-up", "stream-one"]);

export function isXhttpMode(mode: string): boolean {
  return XHTTP_MODES.has(mode);
}

/** Shadowsocks methods under the names the core also documents for them. */
const SHADOWSOCKS_ALIASES = new Map([
  ["chacha20-ietf-poly1305", "chacha20-poly1305"],
  ["xchacha20-ietf-poly1305", "xchacha20-poly1305"],
]);

const SHADOWSOCKS_METHODS: ReadonlySet<string> = new Set([
  "2022-blake3-aes-128-gcm",
  "2022-blake3-aes-256-gcm",
  "2022-blake3-chacha20-poly1305",
  "aes-128-gcm",
  "aes-256-gcm",
  "chacha20-poly1305",
  "xchacha20-poly1305",
]);

/** The method (any case) as the core names it; undefined for stream ciphers and other unknown names. */
export function shadowsocksMethod(method: string): string | undefined {
  const lower = method.toLowerCase();
  const name = SHADOWSOCKS_ALIASES.get(lower) ?? lower;
  return SHADOWSOCKS_METHODS.has(name) ? name : undefined;
}

const ENCRYPTION_APPEARANCES: ReadonlySet<string> = new Set(["native", "xorpub", "random"]);
const ENCRYPTION_RESUMPTIONS: ReadonlySet<string> = new Set(["0rtt", "1rtt"]);
/** `probability-min-max`: a padding or a delay block. */
const ENCRYPTION_PADDING = /^\d+-\d+-\d+$/;
/** Unpadded URL-safe Base64 of a 32-byte X25519 key (43 characters) or a 1184-byte ML-KEM-768 key. */
const ENCRYPTION_KEY = /^(?:[A-Za-z0-9_-]{43}|[A-Za-z0-9_-]{1579})$/;

/**
 * VLESS `encryption`: `none`, or `mlkem768x25519plus.<appearance>.<resumption>`, then padding and
 * delay blocks, then one or more server keys.
 */
export function isVlessEncryption(value: string): boolean {
  if (value === "none") return true;
  const blocks = value.split(".");
  const [handshake, appearance, resumption] = blocks;
  if (handshake !== "mlkem768x25519plus" || !ENCRYPTION_APPEARANCES.has(appearance ?? "")) return false;
  if (!ENCRYPTION_RESUMPTIONS.has(resumption ?? "")) return false;
  let next = 3;
  while (next < blocks.length && ENCRYPTION_PADDING.test(blocks[next] ?? "")) next += 1;
  const keys = blocks.slice(next);
  return keys.length > 0 && keys.every((key) => ENCRYPTION_KEY.test(key));
}
