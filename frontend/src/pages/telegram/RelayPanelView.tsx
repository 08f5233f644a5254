import { useEffect, useState, useSyncExternalStore } from "react";
import { Icon } from "../../components/icons";
import { relayNote, relayOpenable, relayRunning, relayStateLine } from "../../logic/pages/relay";
import { pick, TELEGRAM } from "../../logic/pages/texts";
import { useStore } from "../../store";
import { usePageServices } from "../services";
import { createRelayPanel } from "./relayPanel";

// The relay's state, address and buttons; also shown in the dashboard's tools column.
export function RelayPanelView() {
  const services = usePageServices();
  const lang = useStore((s) => s.settings.lang);
  const toast = useStore((s) => s.toast);
  const t = useStore((s) => s.t);
  const [panel] = useState(() =>
    createRelayPanel({
      status: () => services.commands.telegramStatus(),
      start: () => services.commands.telegramStart(),
      stop: () => services.commands.telegramStop(),
      open: () => services.commands.telegramOpen(),
      clock: services.clock,
      visibility: services.visibility,
    }),
  );
  useEffect(() => {
    panel.onFailure((text) => toast("error", text === "open" ? { key: "telegram_proxy_open_failed" } : { text }));
  }, [panel, toast]);
  useEffect(() => {
    panel.attach();
    return () => panel.detach();
  }, [panel]);
  const { view, busy } = useSyncExternalStore(panel.subscribe, panel.get);
  const line = relayStateLine(view);
  const note = relayNote(view);
  const running = relayRunning(view);
  return (
    <div className="card relay-panel" aria-live="polite">
      <div className="relay-head">
        <span className="dialog-icon">
          <Icon name="telegram" />
        </span>
        <div className="relay-state">
          <strong data-testid="relay-state">
            {pick(line.text, lang)}
            {line.count ?? ""}
          </strong>
          {view.kind === "status" && view.status.port != null && (
            <span className="hint" data-testid="relay-address">
              {pick(TELEGRAM.address, lang)}
              {view.status.port}
            </span>
          )}
        </div>
      </div>
      {note && <p className="hint">{pick(note, lang)}</p>}
      <div className="row-actions">
        {relayOpenable(view) && (
          <button type="button" className="btn small" onClick={() => void panel.open()}>
            {t("telegram_proxy_open")}
          </button>
        )}
        <button type="button" className={`btn small${running ? "" : " primary"}`} disabled={busy} onClick={() => void panel.toggle()}>
          {busy ? pick(TELEGRAM.busy, lang) : pick(running ? TELEGRAM.stop : TELEGRAM.start, lang)}
        </button>
      </div>
    </div>
  );
}
