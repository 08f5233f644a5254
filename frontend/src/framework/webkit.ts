import type { Transport, TransportSink } from "./transport";

// The web view's script-message channel: the page posts texts to the "zelvik" handler, and the
// native side hands texts back by calling window.__zelvikReceive(text).

interface MessageHandler {
  postMessage(text: string): void;
}

export interface WebKitHost {
  webkit?: { messageHandlers?: { zelvik?: MessageHandler } };
  __zelvikReceive?: (text: string) => void;
}

export function webKitHandler(host: WebKitHost): MessageHandler | undefined {
  return host.webkit?.messageHandlers?.zelvik;
}

export function createWebKitTransport(host: WebKitHost): Transport {
  const handler = webKitHandler(host);
  if (!handler) throw new Error("the web view's message handler is missing");
  return {
    start(sink: TransportSink) {
      host.__zelvikReceive = (text: string) => {
        if (typeof text === "string") sink.message(text);
      };
    },
    send(text) {
      handler.postMessage(text);
    },
  };
}
