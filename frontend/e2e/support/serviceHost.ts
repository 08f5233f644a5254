import type { IncomingHttpHeaders } from "node:http";
import { createServer, type Server } from "node:https";
import type { TestCa } from "./testCa";

// The service's host of the test profile (https://127.0.0.1, port 443 unless a test asks for
// another; 0 picks a free one): the connectivity and probe endpoint /generate_204, and
// subscriptions and other documents answered from a table that tests change.

export interface Reply {
  status: number;
  headers?: Record<string, string>;
  body?: string | Buffer;
  // The body in this many equal pieces, one every `everyMs`, for a download that takes a while.
  paced?: { pieces: number; everyMs: number };
}

export interface ServiceHost {
  port: number;
  routes: Map<string, Reply>;
  requests: { path: string; headers: IncomingHttpHeaders }[];
  close(): Promise<void>;
}

export async function startServiceHost(ca: TestCa, port = 443): Promise<ServiceHost> {
  const routes = new Map<string, Reply>();
  const requests: ServiceHost["requests"] = [];
  const server: Server = createServer({ key: ca.key, cert: ca.cert }, (req, res) => {
    const path = req.url ?? "/";
    if (path === "/generate_204") {
      res.writeHead(204).end();
      return;
    }
    requests.push({ path, headers: req.headers });
    const reply = routes.get(path) ?? { status: 404, body: "not here" };
    const body = Buffer.from(reply.body ?? "");
    if (!reply.paced) {
      res.writeHead(reply.status, reply.headers ?? {}).end(body);
      return;
    }
    res.writeHead(reply.status, { "content-length": String(body.length), ...reply.headers });
    const { pieces, everyMs } = reply.paced;
    const size = Math.ceil(body.length / pieces);
    let at = 0;
    const next = () => {
      if (res.destroyed) return;
      const piece = body.subarray(at, at + size);
      at += piece.length;
      if (at >= body.length) res.end(piece);
      else res.write(piece, () => setTimeout(next, everyMs));
    };
    next();
  });
  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => resolve());
  });
  const address = server.address();
  return {
    port: typeof address === "object" && address ? address.port : port,
    routes,
    requests,
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
