import type { Translate } from "./text";

// Under the title bar while TUN or Zapret needs rights the process does not have.
export function AdminBar({
  dpi,
  action,
  busy,
  t,
  onRelaunch,
  onGrant,
}: {
  dpi: boolean;
  action: "relaunch_admin" | "grant_capability" | "none";
  busy: boolean;
  t: Translate;
  onRelaunch(): void;
  onGrant(): void;
}) {
  return (
    <div className="admin-bar" role="status">
      <span>{t(dpi ? "zapret_need_admin" : "tun_need_admin")}</span>
      {action === "relaunch_admin" && (
        <button type="button" className="btn small primary" disabled={busy} onClick={onRelaunch}>
          {t("tun_relaunch")}
        </button>
      )}
      {action === "grant_capability" && (
        <button type="button" className="btn small primary" disabled={busy} onClick={onGrant}>
          {t("tun_grant")}
        </button>
      )}
    </div>
  );
}
