import { DropDown } from "../../components/DropDown";
import { Flag } from "../../components/Flag";
import { useDocumentVisible } from "../../components/hooks";
import { Lock } from "../../components/Lock";
import { ModeChoice } from "../../components/ModeChoice";
import { Particles } from "../../components/Particles";
import { ZapretChoice } from "../../components/ZapretChoice";
import { compactModeLabel } from "../../logic/ui/modes";
import { useStore } from "../../store";
import { usePageServices } from "../services";
import { useSyncExternalStore } from "react";

// The top of the home card: particles while connected, the mode choice and the Zapret profile.
export function Hero({ compact }: { compact: boolean }) {
  const s = useStore((st) => st);
  const { effects } = usePageServices();
  const kind = useSyncExternalStore(effects.subscribe, effects.effective);
  const visible = useDocumentVisible();
  const locked = () => s.toast("info", { key: "connection_settings_locked" });
  const label = compactModeLabel(s.settings.mode);
  return (
    <div className="hero">
      {s.status === "connected" && kind !== "off" && <Particles kind={kind} paused={!visible} />}
      {compact ? (
        <span className="mode-label">{"text" in label ? label.text : s.t(label.key)}</span>
      ) : (
        <Lock locked={s.busy} onLocked={locked}>
          <ModeChoice modes={s.supportedModes} value={s.settings.mode} onChange={(mode) => s.updateSettings({ mode })} t={s.t} />
        </Lock>
      )}
      {s.settings.mode === "dpi" && (
        <Lock locked={s.busy} onLocked={locked}>
          <ZapretChoice
            profiles={s.zapretProfiles}
            value={s.zapretProfile}
            onChange={(zapretProfile) => s.updateSettings({ zapretProfile })}
            onRetry={() => void s.reloadZapretProfiles()}
            t={s.t}
          />
        </Lock>
      )}
    </div>
  );
}

// Compact mode: every server in a drop-down in place of the server line.
export function ServerChoice() {
  const s = useStore((st) => st);
  const options = s.servers.map((sv) => ({ value: sv.id, label: sv.name, prefix: <Flag flag={sv.flag} /> }));
  return (
    <DropDown
      options={options}
      value={s.selected?.id ?? null}
      onChange={(id) => void s.selectServer(id)}
      label={s.t("server")}
      disabled={s.status === "connecting" || s.status === "disconnecting"}
      className="server-choice"
      testId="server-choice"
    />
  );
}
