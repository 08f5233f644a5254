import type { Transport, TransportSink } from "./transport";

// The client's own channel inside its web view, on the page's origin zelvik://app. Texts go out
// as the bodies of POSTs to /bridge/send, one request at a time: what is sent meanwhile goes in
// the next request, one text per line, so the native side takes them in the order sent. Every
// text for the page comes back as one line of the long-lived response of /bridge/receive.

export const SEND_URL = "zelvik://app/bridge/send";
export const RECEIVE_URL = "zelvik://app/bridge/receive";

// What a batch may hold beyond its first text (the native side's limit for one message).
const BATCH_BYTES = 1024 * 1024;

// The part of the page's fetch used here.
export interface FetchReply {
  readonly ok: boolean;
  readonly status: number;
  readonly body: ReadableStream<Uint8Array> | null;
}
export type Fetcher = (url: string, init?: { method: string; body: string; headers: Record<string, string> }) => Promise<FetchReply>;

// Whether the page is the client's own, shown in its web view.
export function inAppWebView(location: { protocol: string; host: string }): boolean {
  return location.protocol === "zelvik:" && location.host === "app";
}

// Calls `deliver` with each line of the receiving stream until it ends.
async function receiveLines(fetcher: Fetcher, deliver: (text: string) => void): Promise<void> {
  const reply = await fetcher(RECEIVE_URL);
  if (!reply.ok || !reply.body) throw new Error(`status ${reply.status}`);
  const reader = reply.body.getReader();
  const decoder = new TextDecoder();
  let carry = "";
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return;
    carry += decoder.decode(value, { stream: true });
    let start = 0;
    for (let end = carry.indexOf("\n"); end >= 0; end = carry.indexOf("\n", start)) {
      if (end > start) deliver(carry.slice(start, end));
      start = end + 1;
    }
    carry = carry.slice(start);
  }
}

export function createSchemeTransport(fetcher: Fetcher): Transport {
  let sinkRef: TransportSink | null = null;
  let queue: string[] = [];
  let posting = false;
  let gone = false;

  const finish = (reason: string) => {
    if (gone) return;
    gone = true;
    queue = [];
    sinkRef?.closed(reason);
  };

  const takeBatch = (): string[] => {
    let bytes = queue[0]!.length;
    let n = 1;
    while (n < queue.length && bytes + queue[n]!.length < BATCH_BYTES) bytes += queue[n++]!.length;
    return queue.splice(0, n);
  };

  // JSON texts carry no line breaks of their own, so one per line is unambiguous.
  const post = () => {
    if (posting || gone || queue.length === 0) return;
    posting = true;
    fetcher(SEND_URL, { method: "POST", body: takeBatch().join("\n"), headers: { "Content-Type": "text/plain;charset=UTF-8" } })
      .then(
        (reply) => {
          if (!reply.ok) finish(`bridge closed: status ${reply.status}`);
        },
        () => finish("bridge closed"),
      )
      .finally(() => {
        posting = false;
        post();
      });
  };

  return {
    start(sink) {
      sinkRef = sink;
      receiveLines(fetcher, (text) => sink.message(text)).then(
        () => finish("bridge closed"),
        () => finish("bridge closed"),
      );
    },
    send(text) {
      if (gone) throw new Error("bridge closed");
      queue.push(text);
      post();
    },
  };
}
