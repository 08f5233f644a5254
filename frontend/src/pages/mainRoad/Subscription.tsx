import { useState } from "react";
import { daysLeftText, formatBytes } from "../../i18n";
import { maskSubscriptionUrl } from "../../logic/subscription";
import { useStore } from "../../store";

// The link input while there is no subscription; the subscription's summary once there is.
export function Onboarding() {
  const t = useStore((s) => s.t);
  const refreshing = useStore((s) => s.refreshing);
  const load = useStore((s) => s.loadSubscription);
  const [text, setText] = useState("");
  const submit = () => {
    if (text.trim()) void load(text).then((ok) => ok && setText(""));
  };
  return (
    <section aria-label={t("onb_title")}>
      <h2>{t("onb_title")}</h2>
      <p>{t("onb_text")}</p>
      <input
        aria-label={t("onb_placeholder")}
        placeholder={t("onb_placeholder")}
        value={text}
        autoComplete="off"
        spellCheck={false}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => e.key === "Enter" && submit()}
      />
      <button type="button" disabled={refreshing} onClick={submit}>
        {refreshing ? t("onb_loading") : t("onb_add")}
      </button>
    </section>
  );
}

export function SubscriptionSummary() {
  const profile = useStore((s) => s.profile);
  const lang = useStore((s) => s.settings.lang);
  const t = useStore((s) => s.t);
  const subState = useStore((s) => s.subState);
  const days = useStore((s) => s.daysLeft);
  const refreshing = useStore((s) => s.refreshing);
  const refresh = useStore((s) => s.refresh);
  const remove = useStore((s) => s.removeProfile);
  if (!profile) return null;
  const usage = profile.meta.usage;
  return (
    <section aria-label={t("sub_title")} data-testid="subscription">
      <h2>{profile.meta.title ?? t("sub_title")}</h2>
      <p data-testid="sub-url">{maskSubscriptionUrl(profile.url)}</p>
      <p data-testid="sub-state">{t(`sub_${subState}`)}</p>
      <p data-testid="days-left">{daysLeftText(lang, days)}</p>
      {usage && (
        <p data-testid="traffic-line">
          {t("sub_traffic")}: {formatBytes(lang, usage.upload + usage.download)}{" "}
          {usage.total > 0 ? `${t("sub_of")} ${formatBytes(lang, usage.total)}` : t("sub_unlimited")}
        </p>
      )}
      <button type="button" disabled={refreshing} onClick={() => void refresh()}>
        {refreshing ? t("sub_refreshing") : t("sub_refresh")}
      </button>
      <button type="button" onClick={() => void remove()}>
        {t("sub_delete")}
      </button>
    </section>
  );
}
