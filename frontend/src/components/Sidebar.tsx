import { useOpenSupport } from "../pages/services";
import { useStore, type Page } from "../store";
import { Icon, LogoMark, type IconName } from "./icons";
import { SubscriptionCard } from "./SubscriptionCard";

const NAV: { page: Page; icon: IconName; key: string | null }[] = [
  { page: "home", icon: "home", key: "nav_home" },
  { page: "servers", icon: "globe", key: "nav_servers" },
  { page: "telegram", icon: "telegram", key: null },
  { page: "diagnostics", icon: "gauge", key: "nav_diagnostics" },
  { page: "settings", icon: "gear", key: "nav_settings" },
];

export function Sidebar() {
  const page = useStore((s) => s.page);
  const setPage = useStore((s) => s.setPage);
  const t = useStore((s) => s.t);
  const vpn = useStore((s) => s.settings.mode !== "dpi");
  const hasProfile = useStore((s) => s.profile !== null);
  const openSupport = useOpenSupport();
  return (
    <aside className="sidebar">
      <div className="wordmark">
        <LogoMark size={27} />
        <span>
          Zelvik <b>VPN</b>
        </span>
      </div>
      <nav aria-label="Zelvik VPN">
        {NAV.filter((n) => n.page !== "servers" || vpn).map((n) => (
          <button
            key={n.page}
            type="button"
            className="nav-item"
            aria-current={page === n.page ? "page" : undefined}
            disabled={n.page === "servers" && !hasProfile}
            onClick={() => setPage(n.page)}
          >
            <Icon name={n.icon} />
            <span>{n.key ? t(n.key) : "Telegram"}</span>
          </button>
        ))}
      </nav>
      <SubscriptionCard />
      <button type="button" className="support-link" onClick={openSupport}>
        <Icon name="headset" />
        <span>{t("support")}</span>
      </button>
    </aside>
  );
}
