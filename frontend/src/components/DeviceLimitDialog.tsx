import { Dialog } from "./Dialog";
import { Icon } from "./icons";
import type { Translate } from "./text";

// Shown while the service refuses this device for its device limit.
export function DeviceLimitDialog({
  quote,
  retrying,
  loading,
  t,
  onManage,
  onRetry,
  onDismiss,
}: {
  quote: string;
  retrying: boolean;
  loading: boolean;
  t: Translate;
  onManage(): void;
  onRetry(): void;
  onDismiss(): void;
}) {
  return (
    <Dialog label={t("device_limit_title")} onCancel={onDismiss} className="device-limit-dialog">
      <button type="button" className="icon-btn dialog-close" title={t("close")} aria-label={t("close")} onClick={onDismiss}>
        <Icon name="close" />
      </button>
      <div className="dialog-icon">
        <Icon name="devices" size={22} />
      </div>
      <h2>{t("device_limit_title")}</h2>
      {quote && <blockquote className="quote">{quote}</blockquote>}
      <p>{t("device_limit_body")}</p>
      <button type="button" className="btn primary" onClick={onManage}>
        {t("device_limit_manage")}
      </button>
      <p className="dialog-status" role="status">
        {retrying && <span className="dots" aria-hidden="true" />}
        {t(retrying ? "device_limit_waiting" : "device_limit_paused")}
      </p>
      <button type="button" className="btn ghost" disabled={loading} onClick={onRetry}>
        <Icon name="refresh" className={loading ? "spin" : undefined} />
        {t("retry")}
      </button>
    </Dialog>
  );
}
