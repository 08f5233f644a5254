import { Flag } from "../../components/Flag";
import { Icon } from "../../components/icons";
import { latencyView, pingClass, serverSubtitle } from "../../logic/ui/ping";
import { useStore } from "../../store";

// The chosen server; pressing it opens the servers page.
export function ServerLine() {
  const s = useStore((st) => st);
  const server = s.selected;
  if (!server) return null;
  const ms = s.status === "connected" ? (s.currentPing ?? undefined) : s.pings[server.id];
  const view = latencyView(ms);
  return (
    <button type="button" className="server-line" data-testid="server-line" onClick={() => s.setPage("servers")}>
      <Flag flag={server.flag} />
      <span className="server-line-text">
        <span className="field-label">{s.t("server")}</span>
        <strong>{server.name}</strong>
        <span className="hint">{server.description || serverSubtitle(server)}</span>
      </span>
      {server.balanced && <span className="badge">{s.t("balanced")}</span>}
      <span className={`latency ${pingClass(view.kind === "ms" ? view.ms : null)}`}>
        <Icon name="signal" size={14} />
        {view.kind === "ms" ? `${view.ms} ${s.t("ms")}` : view.kind === "timeout" ? s.t("timeout") : "—"}
      </span>
    </button>
  );
}
