import type { IncomingHttpHeaders } from "node:http";
import { createServer, type Server } from "node:https";
import type { TestCa } from "./testCa";

// The service's host of the test profile (https://127.0.0.1, port 443): the connectivity and
// probe endpoint /generate_204, and subscriptions answered from a table that tests change.

export interface Reply {
  status: number;
  headers?: Record<string, string>;
  body?: string;
}

export interface ServiceHost {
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
    res.writeHead(reply.status, reply.headers ?? {}).end(reply.body ?? "");
  });
  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => resolve());
  });
  return {
    routes,
    requests,
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
