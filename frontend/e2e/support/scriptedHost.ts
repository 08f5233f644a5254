import { readFile } from "node:fs/promises";
import { createServer, type IncomingMessage, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { extname, join, normalize, sep } from "node:path";
import { WebSocketServer, type WebSocket } from "ws";
import { contractProblem, type CommandName } from "../../src/bridge/manifest";

// A stand-in for the dev host: serves a built page from 127.0.0.1 with the content security policy,
// and answers the bridge at /bridge?token=<token> from a script, in the native wire format. A call
// the command manifest does not allow (an unknown name, other argument keys) is answered as the
// native side would refuse it and recorded in `violations`, so a page that drifts from the native
// contract fails here, not only against the real host.

export type Answer = { ok: boolean; value: unknown };
export type BridgeScript = (cmd: CommandName | `plugin:${string}`, args: Record<string, unknown>) => Answer | Promise<Answer>;

export interface ScriptedHost {
  // The page address with the bridge token.
  url: string;
  origin: string;
  calls: { cmd: string; args: Record<string, unknown> }[];
  violations: string[];
  emit(event: string, payload: unknown): void;
  close(): Promise<void>;
}

const MIME: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".woff2": "font/woff2",
  ".json": "application/json",
};

const notFound = (cmd: string): Answer => ({ ok: false, value: `command ${cmd} not found` });

export async function startScriptedHost(options: { root: string; csp: string; token?: string; script?: BridgeScript }): Promise<ScriptedHost> {
  const token = options.token ?? "scripted-token";
  const script = options.script ?? notFound;
  const calls: ScriptedHost["calls"] = [];
  const violations: string[] = [];
  const sockets = new Set<WebSocket>();
  let origin = "";

  const serveFile = async (req: IncomingMessage, res: ServerResponse) => {
    const path = new URL(req.url ?? "/", "http://host").pathname;
    const relative = normalize(decodeURIComponent(path === "/" ? "/index.html" : path)).replace(/^[/\\]+/, "");
    const file = join(options.root, relative);
    if (!file.startsWith(options.root + sep)) {
      res.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, {
        "content-type": MIME[extname(file)] ?? "application/octet-stream",
        "content-security-policy": options.csp,
        "cache-control": "no-store",
      });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  };

  const http = createServer((req, res) => {
    void serveFile(req, res);
  });
  const wss = new WebSocketServer({ noServer: true });
  http.on("upgrade", (req, socket, head) => {
    const url = new URL(req.url ?? "/", "http://host");
    if (url.pathname !== "/bridge" || url.searchParams.get("token") !== token || req.headers.origin !== origin) {
      socket.end("HTTP/1.1 403 Forbidden\r\n\r\n");
      return;
    }
    wss.handleUpgrade(req, socket, head, (ws) => {
      sockets.add(ws);
      ws.on("close", () => sockets.delete(ws));
      ws.on("message", (data) => {
        void (async () => {
          const msg = JSON.parse(String(data)) as { id: number; cmd: string; args?: Record<string, unknown> };
          const args = msg.args ?? {};
          calls.push({ cmd: msg.cmd, args });
          const problem = contractProblem(msg.cmd, msg.args);
          if (problem) violations.push(problem);
          const answer = problem ? { ok: false, value: `invalid args for command ${msg.cmd}: ${problem}` } : await script(msg.cmd as CommandName, args);
          ws.send(JSON.stringify({ id: msg.id, ok: answer.ok, value: answer.value ?? null }));
        })();
      });
    });
  });

  await new Promise<void>((resolve) => http.listen(0, "127.0.0.1", resolve));
  const port = (http.address() as AddressInfo).port;
  origin = `http://127.0.0.1:${port}`;

  return {
    url: `${origin}/index.html?token=${token}`,
    origin,
    calls,
    violations,
    emit(event, payload) {
      for (const ws of sockets) ws.send(JSON.stringify({ event, payload }));
    },
    async close() {
      for (const ws of sockets) ws.terminate();
      await new Promise<void>((resolve) => wss.close(() => resolve()));
      http.closeAllConnections();
      await new Promise<void>((resolve) => http.close(() => resolve()));
      if (violations.length) throw new Error(`the page broke the command contract:\n${violations.join("\n")}`);
    },
  };
}
