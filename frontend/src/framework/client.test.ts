import { describe, expect, it, vi } from "vitest";
import { failure, ok, scriptedTransport } from "../test-support/scriptedTransport";
import { createClient } from "./client";
import { decodeIncoming, encodeCall } from "./wire";

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("wire format", () => {
  it("encodes a call with an args object", () => {
    expect(JSON.parse(encodeCall(7, "core_status", undefined))).toEqual({ id: 7, cmd: "core_status", args: {} });
    expect(JSON.parse(encodeCall(8, "probe_tcp", { address: "a", port: 1 }))).toEqual({
      id: 8,
      cmd: "probe_tcp",
      args: { address: "a", port: 1 },
    });
  });

  // The tray's tooltip carries the chosen server's name, which an Xray JSON subscription can
  // give as half a character ("\ud83d").
  it("sends half a character as U+FFFD, and leaves whole characters and escaped backslashes alone", () => {
    const labels = { tooltip: "Zelvik VPN — Подключено (DE \ud83d)", low: "\udc00\udc00", whole: "😀", slash: "\\ud800", odd: "\\\ud83d" };
    const text = encodeCall(9, "set_tray", { labels });
    expect(text).not.toMatch(/(^|[^\\])(\\\\)*\\ud[89a-f]/);
    expect(JSON.parse(text)).toEqual({
      id: 9,
      cmd: "set_tray",
      args: { labels: { tooltip: "Zelvik VPN — Подключено (DE \ufffd)", low: "\ufffd\ufffd", whole: "😀", slash: "\\ud800", odd: "\\\ufffd" } },
    });
  });

  it.each([
    ['{"id":1,"ok":true,"value":5}', { kind: "reply", id: 1, ok: true, value: 5 }],
    ['{"id":2,"ok":false}', { kind: "reply", id: 2, ok: false, value: null }],
    ['{"event":"core-exit","payload":null}', { kind: "event", event: "core-exit", payload: null }],
    ['{"event":"updater-progress","payload":{"downloaded":1}}', { kind: "event", event: "updater-progress", payload: { downloaded: 1 } }],
    ["not json", null],
    ["[1,2]", null],
    ['{"id":-1,"ok":true}', null],
    ['{"id":"1","ok":true}', null],
    ['{"id":1,"ok":"yes"}', null],
    ['{"payload":1}', null],
  ])("decodes %s", (text, expected) => {
    expect(decodeIncoming(text)).toEqual(expected);
  });
});

describe("client", () => {
  it("resolves with the value and rejects with the failure value exactly as received", async () => {
    const record = { code: "port_busy", message: "Порт занят" };
    const t = scriptedTransport((cmd) => {
      switch (cmd) {
        case "a":
          return ok({ running: true });
        case "text":
          return failure("storage");
        case "record":
          return failure(record);
        default:
          return failure(null);
      }
    });
    const c = createClient(t);
    await expect(c.invoke("a")).resolves.toEqual({ running: true });
    await expect(c.invoke("text")).rejects.toBe("storage");
    await expect(c.invoke("record")).rejects.toEqual(record);
    await expect(c.invoke("null")).rejects.toBeNull();
  });

  it("matches replies to calls by id, in any order, and ignores unknown ids", async () => {
    const t = scriptedTransport(() => undefined);
    const c = createClient(t);
    const first = c.invoke("one");
    const second = c.invoke("two");
    const [a, b] = t.sent;
    expect(a!.id).not.toBe(b!.id);
    t.answer(9999, ok("stray"));
    t.answer(b!.id, ok("second"));
    t.answer(a!.id, ok("first"));
    t.answer(a!.id, ok("again"));
    await expect(first).resolves.toBe("first");
    await expect(second).resolves.toBe("second");
  });

  it("fails waiting and later calls when the channel closes", async () => {
    const t = scriptedTransport(() => undefined);
    const c = createClient(t);
    const waiting = c.invoke("slow");
    t.close("bridge closed");
    await expect(waiting).rejects.toBe("bridge closed");
    await expect(c.invoke("later")).rejects.toBe("bridge closed");
    expect(t.sent.map((s) => s.cmd)).toEqual(["slow"]);
  });

  it("delivers event payloads to each listener until it unlistens", async () => {
    const t = scriptedTransport();
    const c = createClient(t);
    const seen: unknown[] = [];
    const faulty = vi.fn(() => {
      throw new Error("handler fault");
    });
    c.listen("core-exit", faulty);
    const stop = c.listen("core-exit", (p) => seen.push(p));
    c.listen("tray-toggle", () => seen.push("wrong event"));
    t.emit("core-exit", { n: 1 });
    await settle();
    stop();
    t.emit("core-exit", { n: 2 });
    t.deliver("garbage");
    await settle();
    expect(seen).toEqual([{ n: 1 }]);
    expect(faulty).toHaveBeenCalledTimes(2);
  });
});
