import type { AddressInfo } from "node:net";
import { afterEach, describe, expect, it } from "vitest";
import { WebSocket, WebSocketServer } from "ws";
import { createClient } from "./client";
import { createDevBackend } from "./devBackend";
import { chooseTransport, NO_BRIDGE, tokenFromSearch } from "./select";
import { bridgeSocketUrl, createSocketTransport, type SocketLike } from "./socket";

// A real socket on loopback that answers each call with its own command name.
async function echoServer(onCall?: (socket: import("ws").WebSocket, msg: { id: number; cmd: string }) => void) {
  const server = new WebSocketServer({ host: "127.0.0.1", port: 0 });
  await new Promise<void>((r) => server.once("listening", () => r()));
  const urls: string[] = [];
  server.on("connection", (socket, req) => {
    urls.push(req.url ?? "");
    socket.on("message", (data) => {
      const msg = JSON.parse(String(data)) as { id: number; cmd: string };
      if (onCall) onCall(socket, msg);
      else socket.send(JSON.stringify({ id: msg.id, ok: true, value: msg.cmd }));
    });
  });
  const port = (server.address() as AddressInfo).port;
  return { server, urls, host: `127.0.0.1:${port}` };
}

function stop(server: WebSocketServer): Promise<void> {
  for (const client of server.clients) client.terminate();
  return new Promise((r) => server.close(() => r()));
}

const open = (url: string) => new WebSocket(url) as unknown as SocketLike;
let servers: WebSocketServer[] = [];
afterEach(async () => {
  await Promise.all(servers.map(stop));
  servers = [];
});

describe("dev host socket transport", () => {
  it("queues calls made before the socket opens and connects with the page's token", async () => {
    const { server, urls, host } = await echoServer();
    servers.push(server);
    const c = createClient(createSocketTransport(bridgeSocketUrl(host, "t0k/en"), open));
    const answers = await Promise.all([c.invoke("one"), c.invoke("two")]);
    expect(answers).toEqual(["one", "two"]);
    expect(urls).toEqual(["/bridge?token=t0k%2Fen"]);
  });

  it("fails waiting calls when the server closes the socket", async () => {
    const { server, host } = await echoServer((socket) => socket.close());
    servers.push(server);
    const c = createClient(createSocketTransport(bridgeSocketUrl(host, "x"), open));
    await expect(c.invoke("never")).rejects.toBe("bridge closed");
    await expect(c.invoke("after")).rejects.toBe("bridge closed");
  });

  it("fails calls when nothing listens", async () => {
    const { server, host } = await echoServer();
    await stop(server);
    const c = createClient(createSocketTransport(bridgeSocketUrl(host, "x"), open));
    await expect(c.invoke("never")).rejects.toBe("bridge closed");
  });
});

describe("transport choice", () => {
  it.each([
    ["?token=abc", "abc"],
    ["?a=1&token=abc", "abc"],
    ["?token=", null],
    ["", null],
  ])("reads the token from %j", (search, token) => {
    expect(tokenFromSearch(search)).toBe(token);
  });

  it("takes the web view's channel on the client's own page, then the dev host token, else fails every call", async () => {
    const fetched: string[] = [];
    const opened: string[] = [];
    const openSocket = (url: string): SocketLike => {
      opened.push(url);
      return { readyState: 0, addEventListener: () => {}, send: () => {} };
    };
    const fetch = (url: string) => {
      fetched.push(url);
      return new Promise<never>(() => {});
    };
    const webview = chooseTransport({ location: { protocol: "zelvik:", host: "app", search: "?token=abc" }, fetch, openSocket });
    webview.start({ message: () => {}, closed: () => {} });
    webview.send("x");
    expect(fetched).toEqual(["zelvik://app/bridge/receive", "zelvik://app/bridge/send"]);
    expect(opened).toEqual([]);

    // Another origin with the same fetch is not the client's page.
    const foreign = chooseTransport({ location: { protocol: "http:", host: "app", search: "" }, fetch, openSocket });
    fetched.length = 0;
    foreign.start({ message: () => {}, closed: () => {} });
    expect(fetched).toEqual([]);

    const socket = chooseTransport({ location: { protocol: "http:", host: "h:1", search: "?token=abc" }, openSocket });
    socket.start({ message: () => {}, closed: () => {} });
    expect(opened).toEqual(["ws://h:1/bridge?token=abc"]);

    const none = createClient(chooseTransport({ location: { protocol: "http:", host: "h:1", search: "" }, openSocket }));
    await expect(none.invoke("device_info")).rejects.toBe(NO_BRIDGE);

    const dev = createClient(
      chooseTransport({ location: { protocol: "http:", host: "h:1", search: "" }, openSocket, devBackend: () => createDevBackend(() => 7) }),
    );
    await expect(dev.invoke("core_start", { mode: "proxy" })).resolves.toEqual({ running: true, mode: "proxy", startedAt: 7, warning: null });
    await dev.invoke("write_state", { data: "{}" });
    await expect(dev.invoke("read_state")).resolves.toBe("{}");
    await expect(dev.invoke("no_such_command")).rejects.toBe("command no_such_command not found");
  });
});
