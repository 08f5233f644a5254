import { buildConfig } from "../config/build";
import { dayWord, formatBytes, formatDate } from "../i18n";
import { daysLeft, usageLevel } from "../logic/subscription";
import { cardUsage, daysNumber, offerButtons, poolRows, SUB_STATE_KEYS, trafficBar, type OfferButton } from "../logic/ui/subCard";
import type { Usage } from "../logic/subscription/types";
import { useOpenSupport } from "../pages/services";
import { useStore } from "../store";
import { useSecondTicker } from "./hooks";
import { Icon } from "./icons";
import { inLang } from "./text";

export function SubscriptionCard() {
  const s = useStore((st) => st);
  const { t } = s;
  const lang = s.settings.lang;
  const now = useSecondTicker(false);
  // Every figure below comes from the state the pill shows.
  const usage = cardUsage(s.profile, s.subState, now);
  const pools = usage ? s.profile?.meta.pools : undefined;
  const days = usage ? daysLeft(usage, now) : null;
  const openSupport = useOpenSupport();
  const open = (button: OfferButton) => {
    if (button.link === "support") openSupport();
    else s.openUrl(button.link === "bot" ? buildConfig.bot.link : buildConfig.bot.subscriptionLink);
  };
  const buttons = offerButtons(s.subState, usage ? s.offerRenew : false, usage ? s.offerTopUp : false);
  return (
    <section className="sub-card" aria-label={t("sub_title")}>
      <div className="sub-card-head">
        <span className="field-label">{t("sub_title")}</span>
        <span className={`pill pill-${s.subState}`}>{t(SUB_STATE_KEYS[s.subState])}</span>
      </div>
      {usage && (
        <>
          <div className="sub-days">
            <strong>{daysNumber(days)}</strong>
            <span>{days === null ? t("sub_unlimited") : dayWord(lang, Math.max(0, days))}</span>
          </div>
          {usage.expire != null && (
            <p className="hint">
              {t("sub_until")} {formatDate(lang, new Date(usage.expire * 1000))}
            </p>
          )}
          {pools ? (
            poolRows(pools).map((row) => (
              <div className="pool" key={row.nameEn}>
                <div className="pool-head">
                  <span>{inLang({ ru: row.nameRu, en: row.nameEn }, lang)}</span>
                  <span>
                    {inLang({ ru: "ост. ", en: "left " }, lang)}
                    {row.left === null ? "∞" : formatBytes(lang, row.left)}
                  </span>
                </div>
                {row.share !== null && (
                  <div className="bar">
                    <span style={{ width: `${row.share * 100}%` }} />
                  </div>
                )}
                <span className="hint">
                  {inLang({ ru: "Расход", en: "Used" }, lang)} {formatBytes(lang, row.used)} / {formatBytes(lang, row.total)}
                </span>
              </div>
            ))
          ) : (
            <TrafficLine usage={usage} />
          )}
        </>
      )}
      <div className="sub-actions">
        <button type="button" className="btn small primary" onClick={() => open(buttons[0]!)}>
          {t(buttons[0]!.key)}
        </button>
        <button
          type="button"
          className="icon-btn"
          title={t("sub_refresh")}
          aria-label={t("sub_refresh")}
          disabled={!s.profile || s.refreshing}
          onClick={() => void s.refresh()}
        >
          <Icon name="refresh" className={s.refreshing ? "spin" : undefined} />
        </button>
        {buttons[1] && (
          <button type="button" className="btn small ghost" onClick={() => open(buttons[1]!)}>
            {t(buttons[1].key)}
          </button>
        )}
      </div>
    </section>
  );
}

function TrafficLine({ usage }: { usage: Usage }) {
  const t = useStore((s) => s.t);
  const lang = useStore((s) => s.settings.lang);
  const used = usage.upload + usage.download;
  const bar = trafficBar(usage, usageLevel(usage));
  return (
    <div className="traffic">
      <span className="hint">
        {t("sub_traffic")} {formatBytes(lang, used)}
        {usage.total > 0 ? ` ${t("sub_of")} ${formatBytes(lang, usage.total)}` : ` · ${t("sub_unlimited")}`}
      </span>
      <div className={`bar level-${bar.level ?? "ok"}${bar.faded ? " faded" : ""}`}>
        <span style={{ width: `${bar.width}%` }} />
      </div>
    </div>
  );
}
