import { describe, expect, it } from "vitest";
import { defaultSniffing } from "./constants";
import { tunInbound, type TunOptions } from "./tun";

const settingsOf = (tun: TunOptions) => tunInbound(tun, defaultSniffing())["settings"] as Record<string, unknown>;

describe("tunInbound", () => {
  it("builds the Windows adapter with IPv6 and the DNS leak block", () => {
    expect(tunInbound({ platform: "windows", blockDnsLeak: true, mtu: 1400 }, defaultSniffing())).toEqual({
      tag: "tun",
      port: 0,
      protocol: "tun",
      settings: {
        mtu: 1400,
        gateway: ["172.19.0.1/30", "fdfe:dcba:9876::1/126"],
        dns: ["172.19.0.2"],
        autoSystemRoutingTable: ["0.0.0.0/2", "64.0.0.0/2", "128.0.0.0/2", "192.0.0.0/2", "::/1", "8000::/1"],
        name: "RirezuDIZ",
        autoOutboundsInterface: "auto",
        desc: "Zelvik VPN",
        autoSystemWfpBlockLeak: ["dns"],
      },
      sniffing: defaultSniffing(),
    });
  });

  it.each([
    [
      "Windows without IPv6",
      { platform: "windows", blockDnsLeak: false, mtu: 1500, ipv6: false },
      {
        gateway: ["172.19.0.1/30"],
        autoSystemRoutingTable: ["0.0.0.0/2", "64.0.0.0/2", "128.0.0.0/2", "192.0.0.0/2"],
        desc: "Zelvik VPN",
        autoSystemWfpBlockLeak: undefined,
      },
    ],
    [
      "Linux with blockDnsLeak",
      { platform: "linux", blockDnsLeak: true, mtu: 1500 },
      {
        dns: ["1.1.1.1"],
        autoSystemRoutingTable: ["0.0.0.0/0", "::/0"],
        name: "zelvik0",
        desc: undefined,
        autoSystemWfpBlockLeak: undefined,
      },
    ],
    ["macOS", { platform: "macos", blockDnsLeak: false, mtu: 1280 }, { name: undefined, mtu: 1280 }],
    ["overrides", { platform: "linux", blockDnsLeak: false, mtu: 1500, dns: ["9.9.9.9"], name: "tun7" }, { dns: ["9.9.9.9"], name: "tun7" }],
  ] as Array<[string, TunOptions, Record<string, unknown>]>)("%s", (_case, tun, expected) => {
    const settings = settingsOf(tun);
    for (const [key, value] of Object.entries(expected)) expect(settings[key]).toEqual(value);
    if (expected["name"] === undefined && "name" in expected) expect(settings).not.toHaveProperty("name");
  });
});
