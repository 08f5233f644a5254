import { pick, SETTINGS } from "../../logic/pages/texts";
import { useStore } from "../../store";
import { updatesFrom } from "../diagnostics/updates";
import { useOpenSupport, usePageServices } from "../services";
import { NOTICES } from "./licenses";
import { Row } from "./rows";

// Version, device identity, updates, support, quitting and the component licences.
export function AboutSection() {
  const { commands } = usePageServices();
  const s = useStore((state) => state);
  const { t } = s;
  const lang = s.settings.lang;
  const updates = updatesFrom(s);
  const support = useOpenSupport();
  return (
    <section className="card settings-section" aria-labelledby="set-about">
      <h2 id="set-about">{t("set_about")}</h2>
      <Row label={t("version")}>
        <span data-testid="about-version">{`${pick(SETTINGS.productName, lang)} ${s.version}`}</span>
      </Row>
      <Row label={t("device_id")}>
        <span className="device-id" data-testid="device-id">
          {s.device?.hwid || pick(SETTINGS.dash, lang)}
        </span>
      </Row>
      <div className="row-actions">
        {updates.enabled && (
          <button type="button" className="btn small" disabled={updates.phase !== "idle"} onClick={updates.check}>
            {t(updates.phase === "checking" ? "upd_checking" : "upd_check")}
          </button>
        )}
        <button type="button" className="btn small" onClick={support}>
          {t("support")}
        </button>
        {/* A change still waiting for its write is saved before the program ends; a save that
            fails does not keep it from ending. */}
        <button
          type="button"
          className="btn small danger"
          onClick={() =>
            void s
              .saveState()
              .catch(() => undefined)
              .then(() => commands.quit())
              .catch(() => s.toast("error", { key: "err_generic" }))
          }
        >
          {t("quit")}
        </button>
      </div>
      {!updates.enabled && <p className="hint">{t("upd_unavailable")}</p>}
      <details className="licenses">
        <summary>{pick(SETTINGS.licenses, lang)}</summary>
        {NOTICES.map((n) => (
          <div key={n.heading} className="notice">
            <h3>{n.heading}</h3>
            <p className="hint">{n.text}</p>
          </div>
        ))}
      </details>
    </section>
  );
}
