import { useStore } from "../../store";
import type { ServerRecord } from "../../logic/servers";

// The servers with their latency; a click picks one.

function pingClass(ms: number | null | undefined): string {
  if (ms === undefined) return "none";
  if (ms === null) return "timeout";
  if (ms < 150) return "good";
  if (ms < 300) return "ok";
  return "bad";
}

function Latency({ server }: { server: ServerRecord }) {
  const t = useStore((s) => s.t);
  const ms = useStore((s) => s.pings[server.id]);
  const testing = useStore((s) => s.testing[server.id] === true);
  const text = testing ? "…" : ms === undefined ? "" : ms === null ? t("timeout") : `${ms} ${t("ms")}`;
  return (
    <span className={`ping ${pingClass(ms)}`} data-testid="ping">
      {text}
    </span>
  );
}

export function ServerList() {
  const t = useStore((s) => s.t);
  const servers = useStore((s) => s.servers);
  const selectedId = useStore((s) => s.selected?.id ?? null);
  const select = useStore((s) => s.selectServer);
  const probeAll = useStore((s) => s.probeAll);
  const selectFastest = useStore((s) => s.selectFastest);
  if (servers.length === 0) return null;
  return (
    <section aria-label={t("servers_title")}>
      <h2>{t("servers_title")}</h2>
      <button type="button" onClick={() => void probeAll()}>
        {t("test_ping")}
      </button>
      <button type="button" onClick={() => void selectFastest()}>
        {t("auto_select")}
      </button>
      <ul data-testid="servers">
        {servers.map((server) => (
          <li key={server.id} data-testid="server-row">
            <label>
              <input type="radio" name="server" checked={server.id === selectedId} onChange={() => void select(server.id)} />
              <span data-testid="flag">{server.flag ?? ""}</span> <span data-testid="server-name">{server.name}</span>{" "}
              <Latency server={server} />
            </label>
          </li>
        ))}
      </ul>
    </section>
  );
}
