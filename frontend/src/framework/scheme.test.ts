import { describe, expect, it } from "vitest";
import { createClient } from "./client";
import { createSchemeTransport, RECEIVE_URL, SEND_URL, type Fetcher, type FetchReply } from "./scheme";

const settle = () => new Promise((r) => setTimeout(r, 0));

// The native side as the page's fetch sees it: the receiving stream's chunks are pushed by the
// test, and each post waits until the test answers it with a status.
function nativeSide() {
  let push!: (chunk: Uint8Array) => void;
  let end!: () => void;
  const encoder = new TextEncoder();
  const body = new ReadableStream<Uint8Array>({
    start(controller) {
      push = (chunk) => controller.enqueue(chunk);
      end = () => controller.close();
    },
  });
  const posts: { body: string; answer: (status: number) => void }[] = [];
  const fetcher: Fetcher = (url, init) => {
    if (url === RECEIVE_URL) return Promise.resolve({ ok: true, status: 200, body });
    expect(url).toBe(SEND_URL);
    expect(init?.method).toBe("POST");
    return new Promise<FetchReply>((resolve) => posts.push({ body: init!.body, answer: (status) => resolve({ ok: status < 300, status, body: null }) }));
  };
  return {
    fetcher,
    posts,
    push: (chunk: string | Uint8Array) => push(typeof chunk === "string" ? encoder.encode(chunk) : chunk),
    end: () => end(),
  };
}

describe("web view transport", () => {
  it("posts one request at a time, what was sent meanwhile in the next, one text per line", async () => {
    const n = nativeSide();
    const t = createSchemeTransport(n.fetcher);
    t.start({ message: () => {}, closed: () => {} });
    t.send("a");
    t.send("b");
    t.send("c");
    expect(n.posts.map((p) => p.body)).toEqual(["a"]);
    n.posts[0]!.answer(204);
    await settle();
    expect(n.posts.map((p) => p.body)).toEqual(["a", "b\nc"]);
    n.posts[1]!.answer(204);
    await settle();
    expect(n.posts).toHaveLength(2);
  });

  it("hands on each line of the receiving stream, however the chunks cut it", async () => {
    const n = nativeSide();
    const got: string[] = [];
    createSchemeTransport(n.fetcher).start({ message: (text) => got.push(text), closed: () => {} });
    await settle();
    const text = '{"event":"e","payload":"ünï \u2028"}\n{"id":1,"ok":true,"value":2}\n';
    const bytes = new TextEncoder().encode(text);
    const inChar = text.indexOf("ü") + 1; // the second byte of "ü"
    const firstEnd = bytes.indexOf(10);
    n.push(bytes.slice(0, inChar));
    n.push(bytes.slice(inChar, firstEnd));
    await settle();
    expect(got).toEqual([]);
    n.push(bytes.slice(firstEnd));
    await settle();
    expect(got).toEqual(['{"event":"e","payload":"ünï \u2028"}', '{"id":1,"ok":true,"value":2}']);
  });

  it("carries calls and answers through a client, and fails them once the stream ends or a post is refused", async () => {
    for (const breakIt of ["end", "refuse"] as const) {
      const n = nativeSide();
      const c = createClient(createSchemeTransport(n.fetcher));
      const answer = c.invoke("device_info");
      await settle();
      const sent = JSON.parse(n.posts[0]!.body) as { id: number; cmd: string };
      expect(sent.cmd).toBe("device_info");
      n.posts[0]!.answer(204);
      n.push(JSON.stringify({ id: sent.id, ok: true, value: { os: "Linux" } }) + "\n");
      await expect(answer).resolves.toEqual({ os: "Linux" });

      const waiting = c.invoke("slow");
      await settle();
      if (breakIt === "end") n.end();
      else n.posts[1]!.answer(500);
      await expect(waiting).rejects.toMatch(/^bridge closed/);
      await expect(c.invoke("later")).rejects.toMatch(/^bridge closed/);
    }
  });
});
