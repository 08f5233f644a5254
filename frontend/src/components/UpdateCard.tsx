import { updateCard, type UpdateInfo, type UpdatePhase } from "../logic/update/updates";
import { Icon } from "./icons";
import type { Translate } from "./text";

// A new version is available: install now or later. The version texts are shown as text only.
export function UpdateCard({
  update,
  phase,
  progress,
  t,
  onInstall,
  onLater,
}: {
  update: UpdateInfo;
  phase: UpdatePhase;
  progress: number | null;
  t: Translate;
  onInstall(): void;
  onLater(): void;
}) {
  const view = updateCard(update, phase, progress);
  const line = "versions" in view.line ? view.line.versions : t(view.line.key) + (view.line.percent === null ? "" : ` ${view.line.percent}%`);
  return (
    <section className="update-card" aria-label={t("upd_available", { version: update.version })} data-testid="update-card">
      <Icon name="download" size={20} />
      <div className="update-card-body">
        <strong>{t("upd_available", { version: update.version })}</strong>
        <span className="hint">{line}</span>
        {view.bar && (
          <div className="bar">
            <span className={view.bar.indeterminate ? "indeterminate" : undefined} style={{ width: `${view.bar.width}%` }} />
          </div>
        )}
      </div>
      <div className="update-card-actions">
        <button type="button" className="btn small primary" disabled={!view.canInstall} onClick={onInstall}>
          {t("upd_install")}
        </button>
        <button type="button" className="btn small ghost" disabled={!view.canLater} onClick={onLater}>
          {t("upd_later")}
        </button>
      </div>
    </section>
  );
}
