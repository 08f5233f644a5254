// Runs inside the benchmark page: each function times the page's own code and its reference on the
// same input, alternating which goes first, and returns every run's milliseconds.
import { LINKS } from "../../src/logic/__fixtures__/links/corpus";
import { ServerIds, serverFromLink } from "../../src/logic/servers";
import { fetchSubscriptionProfile, type FetchIo, type FetchOptions } from "../../src/logic/subscription";

export interface Runs {
  ours: number[];
  reference: number[];
  /** What the measured code produced, so that a figure of nothing is noticed. */
  count: number;
}

const CORPUS = Object.values(LINKS);
const UUID = "3f1c2a9e-5b7d-4e2f-9a61-0c8d7e6b5a4f";

function mixedLinks(n: number): string[] {
  return Array.from({ length: n }, (_, i) => CORPUS[i % CORPUS.length] ?? "");
}

function urls(links: readonly string[]): number {
  let parsed = 0;
  for (const link of links) {
    try {
      if (new URL(link).protocol) parsed += 1;
    } catch {
      // a text that is no URL counts as read
    }
  }
  return parsed;
}

function time(fn: () => unknown): number {
  const started = performance.now();
  fn();
  return performance.now() - started;
}

async function timeAsync(fn: () => Promise<unknown>): Promise<number> {
  const started = performance.now();
  await fn();
  return performance.now() - started;
}

/** The records of `links`, kept in one list the way the subscription decoder keeps them. */
function records(links: readonly string[]): number {
  const ids = new ServerIds();
  const servers = [];
  for (const link of links) {
    const server = serverFromLink(link, ids);
    if (server) servers.push(server);
  }
  return servers.length;
}

async function alternate(runs: number, ours: () => Promise<number>, reference: () => Promise<number>): Promise<Omit<Runs, "count">> {
  const result = { ours: [] as number[], reference: [] as number[] };
  await ours();
  await reference();
  for (let run = 0; run < runs; run += 1) {
    if (run % 2 === 0) {
      result.reference.push(await reference());
      result.ours.push(await ours());
    } else {
      result.ours.push(await ours());
      result.reference.push(await reference());
    }
  }
  return result;
}

/** 10,000 share links of every form into server records, against `new URL()` of the same links. */
export async function mixedLinkRecords(runs: number): Promise<Runs> {
  const links = mixedLinks(10_000);
  const timed = await alternate(
    runs,
    async () => time(() => records(links)),
    async () => time(() => urls(links)),
  );
  return { ...timed, count: records(links) };
}

/** One link whose query carries 1 MiB, against `new URL()` of it. */
export async function hugeQueryLink(runs: number): Promise<Runs> {
  const link = `vless://${UUID}@big.example.com:443?type=ws&security=tls&path=%2Fws&padding=${"a1%2B".repeat(262_144)}#big`;
  const timed = await alternate(
    runs,
    async () => time(() => records([link])),
    async () => time(() => urls([link])),
  );
  return { ...timed, count: records([link]) };
}

const OPTIONS: FetchOptions = {
  timeoutMs: 30_000,
  jsonFallbackHosts: [],
  defaultHost: "sub.example.com",
  preferJson: false,
  version: "1.0.0",
  lang: "ru",
  telegramLinkHost: "t.me",
};

/** The largest body the download accepts (4 MiB), of link lines in every form. */
function subscriptionBody(): string {
  const lines: string[] = [];
  let size = 0;
  for (let i = 0; size < 4 * 1024 * 1024; i += 1) {
    const line = CORPUS[i % CORPUS.length] ?? "";
    lines.push(line);
    size += line.length + 1;
  }
  return lines.join("\n").slice(0, 4 * 1024 * 1024);
}

/**
 * A 4 MiB subscription answer through the page's subscription client (decoding, records, the
 * usability check, the profile), against `new URL()` of every line of the same body.
 */
export async function subscriptionOf4MiB(runs: number): Promise<Runs> {
  const body = subscriptionBody();
  let servers = 0;
  const io: FetchIo = {
    request: async () => ({ status: 200, headers: { "content-type": "text/plain" }, body }),
    now: () => Date.now(),
    after: () => ({ done: new Promise<void>(() => undefined), cancel: () => undefined }),
  };
  const ours = async () =>
    timeAsync(async () => {
      const profile = await fetchSubscriptionProfile("https://sub.example.com/abcdef123456", null, OPTIONS, io);
      servers = profile.ok ? profile.value.servers.length : -1;
    });
  const timed = await alternate(runs, ours, async () => time(() => urls(body.split("\n"))));
  return { ...timed, count: servers };
}
