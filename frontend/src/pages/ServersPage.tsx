import "./pages.css";
import { useState } from "react";
import { Flag } from "../components/Flag";
import { Icon } from "../components/icons";
import type { ServerRecord } from "../logic/servers";
import { emptyListKey, filterServers, latencyCell, serverControls, serverDetail } from "../logic/pages/servers";
import { pingClass } from "../logic/ui/ping";
import { useStore, type StoreState } from "../store";

// The server list with its latency tests. `embedded` is the dashboard's copy, titled with the count.
export function ServersPage({ embedded = false }: { embedded?: boolean }) {
  const s = useStore((state) => state);
  const [query, setQuery] = useState("");
  const { t } = s;
  const shown = filterServers(s.servers, query);
  const controls = serverControls(s.testing, s.status);
  const empty = emptyListKey(s.servers.length, shown.length);
  const probing = controls.pingDisabled;
  return (
    <section className="page servers-page" aria-labelledby="servers-title">
      <header className="page-head">
        <h1 id="servers-title" className="page-title">
          {embedded ? `${t("nav_servers")} · ${s.servers.length}` : t("servers_title")}
        </h1>
        <div className="page-actions">
          <button type="button" className="btn small" disabled={s.refreshing} onClick={() => void s.refresh()}>
            <Icon name="refresh" size={16} className={s.refreshing ? "spin" : undefined} />
            {t(s.refreshing ? "sub_refreshing" : "sub_refresh")}
          </button>
          <button type="button" className="btn small" disabled={controls.pingDisabled} onClick={() => void s.probeAll()}>
            <Icon name="signal" size={16} />
            {t(probing ? "testing" : "test_ping")}
          </button>
          <button type="button" className="btn small primary" disabled={controls.autoDisabled} onClick={() => void s.selectFastest()}>
            <Icon name="bolt" size={16} />
            {t(probing ? "testing" : "auto_select")}
          </button>
        </div>
      </header>
      <input
        type="search"
        className="text-input"
        placeholder={t("server_search")}
        aria-label={t("server_search")}
        value={query}
        maxLength={255}
        onChange={(e) => setQuery(e.target.value)}
      />
      {empty ? (
        <p className="hint empty-line">{t(empty)}</p>
      ) : (
        <div role="radiogroup" aria-label={t("servers_title")} className="server-list">
          {shown.map((server) => (
            <ServerRow key={server.id} server={server} s={s} disabled={controls.rowsDisabled} />
          ))}
        </div>
      )}
    </section>
  );
}

function ServerRow({ server, s, disabled }: { server: ServerRecord; s: StoreState; disabled: boolean }) {
  const chosen = s.selected?.id === server.id;
  const detail = serverDetail(server);
  return (
    <button
      type="button"
      role="radio"
      aria-checked={chosen}
      className="server-row"
      disabled={disabled}
      onClick={() => {
        if (!chosen) void s.selectServer(server.id);
      }}
    >
      <Flag flag={server.flag} />
      <span className="server-text">
        <span className="server-name">{server.name}</span>
        <span className="server-detail">
          {detail.text}
          {server.balanced && <span className="badge">{s.t("balanced")}</span>}
          {detail.badge && <span className="badge">{detail.badge}</span>}
        </span>
      </span>
      <Latency testing={s.testing[server.id] === true} ms={s.pings[server.id]} t={s.t} />
      <span className="radio-mark" aria-hidden="true" />
    </button>
  );
}

function Latency({ testing, ms, t }: { testing: boolean; ms: number | null | undefined; t: StoreState["t"] }) {
  const cell = latencyCell(testing, ms);
  if (cell.kind === "testing") return <span className="latency dots" aria-label={t("testing")} />;
  if (cell.kind === "timeout") return <span className="latency ping-bad">{t("timeout")}</span>;
  if (cell.kind === "unknown") return <span className="latency ping-none">—</span>;
  return <span className={`latency ${pingClass(cell.ms)}`}>{`${cell.ms} ${t("ms")}`}</span>;
}
