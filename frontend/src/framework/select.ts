import { createClient, type BridgeClient } from "./client";
import { bridgeSocketUrl, createSocketTransport, type SocketFactory } from "./socket";
import type { Transport } from "./transport";
import { createSchemeTransport, inAppWebView, type Fetcher } from "./scheme";

// What the page can see of where it runs.
export interface PageEnvironment {
  location: { protocol: string; host: string; search: string };
  fetch?: Fetcher;
  openSocket?: SocketFactory;
  // Development builds only: the in-memory stand-in used when no native side is reachable.
  devBackend?: () => Transport;
}

export const NO_BRIDGE = "bridge unavailable: this page runs only inside Zelvik VPN";

function unavailable(): Transport {
  return {
    start(sink) {
      sink.closed(NO_BRIDGE);
    },
    send() {
      throw new Error(NO_BRIDGE);
    },
  };
}

export function tokenFromSearch(search: string): string | null {
  const token = new URLSearchParams(search).get("token");
  return token ? token : null;
}

// The web view's channel when the page is the client's own; else the dev host's socket when the
// URL carries its token; else, in development builds, the in-memory stand-in; else a channel that
// fails every call (the product page then shows its error and never runs on a stand-in).
export function chooseTransport(env: PageEnvironment): Transport {
  if (env.fetch && inAppWebView(env.location)) return createSchemeTransport(env.fetch);
  const token = tokenFromSearch(env.location.search);
  if (token && env.openSocket) return createSocketTransport(bridgeSocketUrl(env.location.host, token), env.openSocket);
  if (env.devBackend) return env.devBackend();
  return unavailable();
}

export function connect(env: PageEnvironment): BridgeClient {
  return createClient(chooseTransport(env));
}
