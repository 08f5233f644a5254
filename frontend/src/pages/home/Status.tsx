import { useSecondTicker } from "../../components/hooks";
import { sessionTimer } from "../../i18n";
import { unreachableActions } from "../../logic/ui/frame";
import { useStore } from "../../store";

const STATUS_KEYS = {
  connected: "status_connected",
  connecting: "status_connecting",
  disconnecting: "status_disconnecting",
  error: "status_error",
  disconnected: "status_disconnected",
} as const;

export function StatusBlock() {
  const s = useStore((st) => st);
  const now = useSecondTicker(s.status === "connected");
  const error = s.status === "error" ? s.error : null;
  const hideNeedAdmin = error?.code === "need_admin" && s.tun?.ready !== true;
  const actions = unreachableActions(error?.code, s.servers.length);
  return (
    <div className="status-block">
      <h1 className="status-title" data-testid="status">
        {s.t(STATUS_KEYS[s.status])}
      </h1>
      {s.status === "connected" && (
        <p className="session">
          {s.t("session")} <time>{sessionTimer(Math.max(0, Math.floor((now - s.connectedAt) / 1000)))}</time>
        </p>
      )}
      {error && !hideNeedAdmin && <p className="status-message">{error.message}</p>}
      {(actions.other || actions.anyway) && (
        <div className="status-actions">
          {actions.other && (
            <button type="button" className="btn small" onClick={() => void s.connectOther()}>
              {s.t("node_other_server")}
            </button>
          )}
          <button type="button" className="btn small ghost" onClick={() => void s.connect(null, { force: true })}>
            {s.t("node_connect_anyway")}
          </button>
        </div>
      )}
    </div>
  );
}
