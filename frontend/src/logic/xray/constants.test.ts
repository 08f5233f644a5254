import { describe, expect, it } from "vitest";
import { routingHostsFrom } from "./constants";

describe("routingHostsFrom", () => {
  it("takes the hosts of the two probe endpoints", () => {
    expect(routingHostsFrom(["https://static.probe.invalid/generate_204", "https://portal.probe.invalid/generate_204"], "video.invalid")).toEqual({
      probeHosts: ["static.probe.invalid", "portal.probe.invalid"],
      videoDomain: "video.invalid",
    });
  });

  it.each([
    ["one endpoint", ["https://a.invalid/generate_204"]],
    ["three endpoints", ["https://a.invalid/", "https://b.invalid/", "https://c.invalid/"]],
    ["an unreadable URL", ["https://a.invalid/", "not a url"]],
  ])("gives nothing for %s", (_case, endpoints) => {
    expect(routingHostsFrom(endpoints, "video.invalid")).toBeUndefined();
  });
});
