import { useEffect, useState } from "react";
import { formatBytes, formatSpeed, sessionTimer } from "../../i18n";
import { useStore } from "../../store";

// The status, the connect button, the session and the traffic.

function SessionTimer() {
  const connectedAt = useStore((s) => s.connectedAt);
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const id = setInterval(() => setNow(Date.now()), 1_000);
    return () => clearInterval(id);
  }, []);
  return <span data-testid="session">{sessionTimer((now - connectedAt) / 1000)}</span>;
}

function Stats() {
  const t = useStore((s) => s.t);
  const lang = useStore((s) => s.settings.lang);
  const speed = useStore((s) => s.speed);
  const total = useStore((s) => s.sessionTraffic);
  const ping = useStore((s) => s.currentPing);
  return (
    <dl data-testid="stats">
      <dt>{t("download")}</dt>
      <dd data-testid="speed-down">{formatSpeed(lang, speed.down)}</dd>
      <dt>{t("upload")}</dt>
      <dd data-testid="speed-up">{formatSpeed(lang, speed.up)}</dd>
      <dt>{t("session")}</dt>
      <dd data-testid="session-traffic">
        {formatBytes(lang, total.down)} / {formatBytes(lang, total.up)}
      </dd>
      <dt>{t("ping")}</dt>
      <dd data-testid="current-ping">{ping === null ? "—" : `${ping} ${t("ms")}`}</dd>
    </dl>
  );
}

const RETRYABLE = new Set(["node_unreachable", "tun_unreachable"]);

export function ConnectionPanel() {
  const t = useStore((s) => s.t);
  const status = useStore((s) => s.status);
  const error = useStore((s) => s.error);
  const selected = useStore((s) => s.selected);
  const toggle = useStore((s) => s.toggle);
  const connect = useStore((s) => s.connect);
  const connectOther = useStore((s) => s.connectOther);
  const transition = status === "connecting" || status === "disconnecting";
  return (
    <section aria-label={t("server")}>
      <h2 data-testid="status">{t(`status_${status}`)}</h2>
      {status === "connected" && <SessionTimer />}
      {error && error.message && <p data-testid="error" role="alert">{error.message}</p>}
      {status === "error" && error && RETRYABLE.has(error.code) && (
        <p>
          <button type="button" onClick={() => void connectOther()}>
            {t("node_other_server")}
          </button>
          <button type="button" onClick={() => void connect(selected, { force: true })}>
            {t("node_connect_anyway")}
          </button>
        </p>
      )}
      <p data-testid="server-line">
        {selected ? `${selected.flag ?? ""} ${selected.name}`.trim() : "—"}
      </p>
      <button type="button" data-testid="connect" disabled={transition || !selected} onClick={() => void toggle()}>
        {status === "connected" ? t("disconnect") : t("connect")}
      </button>
      {status === "connected" && <Stats />}
    </section>
  );
}
