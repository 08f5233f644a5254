import type { Transport, TransportSink } from "./transport";

// The dev host's bridge: one WebSocket to ws://<page host>/bridge?token=<token>. Calls made before
// the socket opens wait in a queue; when it closes, the client fails every call still waiting.

// The part of the browser's WebSocket used here (the `ws` package's client has it too).
export interface SocketLike {
  readonly readyState: number;
  addEventListener(type: string, listener: (ev: { data?: unknown }) => void): void;
  send(text: string): void;
}

export type SocketFactory = (url: string) => SocketLike;

const OPEN = 1;

export function bridgeSocketUrl(pageHost: string, token: string): string {
  return `ws://${pageHost}/bridge?token=${encodeURIComponent(token)}`;
}

export function createSocketTransport(url: string, open: SocketFactory): Transport {
  let socket: SocketLike | null = null;
  let queue: string[] = [];
  let gone = false;
  let sinkRef: TransportSink | null = null;

  const finish = (reason: string) => {
    if (gone) return;
    gone = true;
    queue = [];
    sinkRef?.closed(reason);
  };

  return {
    start(sink) {
      sinkRef = sink;
      try {
        socket = open(url);
      } catch (e) {
        finish(`bridge unavailable: ${e instanceof Error ? e.message : String(e)}`);
        return;
      }
      const s = socket;
      s.addEventListener("open", () => {
        const waiting = queue;
        queue = [];
        for (const text of waiting) s.send(text);
      });
      s.addEventListener("message", (ev) => {
        if (typeof ev.data === "string") sink.message(ev.data);
      });
      s.addEventListener("close", () => finish("bridge closed"));
      s.addEventListener("error", () => finish("bridge closed"));
    },
    send(text) {
      if (gone) throw new Error("bridge closed");
      if (socket && socket.readyState === OPEN) socket.send(text);
      else queue.push(text);
    },
  };
}
