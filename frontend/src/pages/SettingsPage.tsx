import "./pages.css";
import { Lock } from "../components/Lock";
import { ZapretChoice } from "../components/ZapretChoice";
import { isWindowsDevice } from "../bridge/answers";
import { pick, SETTINGS } from "../logic/pages/texts";
import { useStore } from "../store";
import { AboutSection } from "./settings/AboutSection";
import { AppRoutesEditor } from "./settings/AppRoutesEditor";
import { AppSection } from "./settings/AppSection";
import { ConnectionSection } from "./settings/ConnectionSection";
import { SubscriptionSection } from "./settings/SubscriptionSection";

// Every setting, in sections; what shapes a running connection sits in the lock.
export function SettingsPage() {
  const s = useStore((state) => state);
  const { t } = s;
  const windows = isWindowsDevice(s.device);
  const locked = () => s.toast("info", { key: "connection_settings_locked" });
  return (
    <section className="page settings-page" aria-labelledby="settings-title">
      <header className="page-head">
        <h1 id="settings-title" className="page-title">
          {t("nav_settings")}
        </h1>
      </header>
      <SubscriptionSection />
      <Lock locked={s.busy} onLocked={locked}>
        {windows && <AppRoutesEditor />}
        <ConnectionSection windows={windows} />
        {windows && (
          <section className="card settings-section" aria-labelledby="set-zapret">
            <h2 id="set-zapret">{t("mode_dpi")}</h2>
            <ZapretChoice
              profiles={s.zapretProfiles}
              value={s.zapretProfile}
              t={t}
              onChange={(zapretProfile) => s.updateSettings({ zapretProfile })}
              onRetry={() => void s.reloadZapretProfiles()}
            />
          </section>
        )}
      </Lock>
      <section className="card settings-section" aria-labelledby="set-tools">
        <h2 id="set-tools">{t("network_tools")}</h2>
        <button type="button" className="btn small" onClick={() => s.setPage("telegram")}>
          {pick(SETTINGS.configureTelegram, s.settings.lang)}
        </button>
      </section>
      <AppSection windows={windows} />
      <AboutSection />
    </section>
  );
}
