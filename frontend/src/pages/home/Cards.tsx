import { buildConfig } from "../../config/build";
import { useSecondTicker } from "../../components/hooks";
import { Icon } from "../../components/icons";
import { dayWord, formatBytes, formatSpeed } from "../../i18n";
import { daysLeft, usageLevel } from "../../logic/subscription";
import { expiryTextKeys } from "../../i18n";
import { useStore } from "../../store";

export function AccountCard() {
  const s = useStore((st) => st);
  const card = {
    blocked: { title: "sub_blocked", text: "err_sub_blocked", cta: "support", link: s.profile?.meta.supportUrl ?? buildConfig.bot.link },
    traffic_exhausted: { title: "sub_traffic_exhausted", text: "exhausted_text", cta: "topup", link: buildConfig.bot.link },
    expired: { title: "expired_title", text: "expired_text", cta: "renew", link: buildConfig.bot.subscriptionLink },
    none: { title: "sub_none", text: "expired_text", cta: "buy", link: buildConfig.bot.link },
  }[s.subState as "blocked" | "traffic_exhausted" | "expired" | "none"];
  if (!card) return null;
  return (
    <div className="account-card" data-testid="account-card">
      <h2>{s.t(card.title)}</h2>
      <p className="hint">{s.t(card.text)}</p>
      <div className="row">
        <button type="button" className="btn primary" onClick={() => s.openUrl(card.link)}>
          {s.t(card.cta)}
        </button>
        <button
          type="button"
          className="icon-btn"
          title={s.t("sub_refresh")}
          aria-label={s.t("sub_refresh")}
          disabled={s.refreshing}
          onClick={() => void s.refresh()}
        >
          <Icon name="refresh" className={s.refreshing ? "spin" : undefined} />
        </button>
      </div>
    </div>
  );
}

export function OfferBanner() {
  const s = useStore((st) => st);
  const now = useSecondTicker(false);
  const usage = s.usage;
  if (s.settings.mode === "dpi" || !usage || !(s.offerRenew || s.offerTopUp)) return null;
  const lang = s.settings.lang;
  const days = daysLeft(usage, now);
  let title: string, body: string;
  if (s.offerRenew && days !== null) {
    const keys = expiryTextKeys(days);
    title = s.t(keys.title);
    body = s.t(keys.body, { days: days < 1 ? s.t("expiry_less_than_day") : `${days} ${dayWord(lang, days)}` });
  } else {
    const left = Math.max(0, usage.total - usage.upload - usage.download);
    title = s.t("topup_banner_title");
    body = s.t("topup_banner_body", { left: formatBytes(lang, left), total: formatBytes(lang, usage.total) });
  }
  const urgent = days !== null ? days <= 1 : usageLevel(usage) === "danger";
  return (
    <div className={`offer-banner${urgent ? " urgent" : ""}`} role="note">
      <Icon name="clock" />
      <div>
        <strong>{title}</strong>
        <p className="hint">{body}</p>
      </div>
      <div className="row">
        {s.offerRenew && (
          <button type="button" className="btn small primary" onClick={() => s.openUrl(buildConfig.bot.subscriptionLink)}>
            {s.t("renew_short")}
          </button>
        )}
        {s.offerTopUp && (
          <button type="button" className="btn small" onClick={() => s.openUrl(buildConfig.bot.link)}>
            {s.t("topup")}
          </button>
        )}
      </div>
    </div>
  );
}

export function StatCards() {
  const s = useStore((st) => st);
  if (s.status !== "connected" || s.settings.mode === "dpi") return null;
  const lang = s.settings.lang;
  const card = (key: "download" | "upload", icon: "arrowDown" | "arrowUp", speed: number, total: number) => (
    <div className="stat-card" data-testid={`stat-${key}`}>
      <Icon name={icon} />
      <span className="field-label">{s.t(key)}</span>
      <strong>{formatSpeed(lang, speed)}</strong>
      <span className="hint">{formatBytes(lang, total)}</span>
    </div>
  );
  return (
    <div className="stat-cards">
      {card("download", "arrowDown", s.speed.down, s.sessionTraffic.down)}
      {card("upload", "arrowUp", s.speed.up, s.sessionTraffic.up)}
    </div>
  );
}

export function Announcement() {
  const announce = useStore((s) => s.profile?.meta.announce);
  const t = useStore((s) => s.t);
  if (!announce) return null;
  return (
    <div className="announce card">
      <Icon name="megaphone" />
      <div>
        <span className="field-label">{t("announce")}</span>
        <p className="announce-text">{announce}</p>
      </div>
    </div>
  );
}

export function Invitation() {
  const s = useStore((st) => st);
  if (s.referralDismissed) return null;
  return (
    <div className="invitation card">
      <Icon name="gift" />
      <div>
        <strong>{s.t("referral_title")}</strong>
        <p className="hint">{s.t("referral_text")}</p>
      </div>
      <button type="button" className="btn small" onClick={() => s.openUrl(buildConfig.bot.referralLink)}>
        {s.t("referral_cta")}
      </button>
      <button type="button" className="icon-btn" title={s.t("close")} aria-label={s.t("close")} onClick={() => s.setReferralDismissed(true)}>
        <Icon name="close" size={16} />
      </button>
    </div>
  );
}
