import { bench, describe } from "vitest";
import { LINKS } from "../__fixtures__/links/corpus";
import { entry, HOSTS } from "../__fixtures__/xray";
import { buildRunConfig } from "../xray/runConfig";
import { ServerIds, serverFromLink } from "./record";

const corpus = Object.values(LINKS);
const links = Array.from({ length: 10_000 }, (_, i) => corpus[i % corpus.length] ?? "");
const x3 = { config: entry("x3Video") };

describe("page logic", () => {
  bench("10,000 mixed share links into server records", () => {
    const ids = new ServerIds();
    links.flatMap((link) => serverFromLink(link, ids) ?? []);
  });

  bench("one run configuration (balanced, TUN, included apps)", () => {
    buildRunConfig(
      x3,
      {
        socksPort: 10808,
        httpPort: 10809,
        mode: "tun",
        tun: { platform: "windows", blockDnsLeak: true, mtu: 1500 },
        appRoutes: { mode: "include", apps: ["Discord.exe"] },
      },
      HOSTS,
    );
  });
});
