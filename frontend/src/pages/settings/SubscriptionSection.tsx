import { useEffect, useRef, useState } from "react";
import { DropDown } from "../../components/DropDown";
import { buildConfig } from "../../config/build";
import type { RefreshSetting } from "../../logic/state/settings";
import { maskSubscriptionUrl, SUB_DELETE_CONFIRM_MS } from "../../logic/pages/settings";
import { cabinetLink } from "../../logic/ui/links";
import { pick, SETTINGS } from "../../logic/pages/texts";
import { useStore, type StoreState } from "../../store";
import { usePageServices } from "../services";
import { SubscriptionInput } from "./SubscriptionInput";

const REFRESH: readonly RefreshSetting[] = ["provider", "off", 1, 6, 12, 24];

function refreshLabel(value: RefreshSetting, lang: string): string {
  if (value === "provider") return pick(SETTINGS.refreshProvider, lang);
  if (value === "off") return pick(SETTINGS.refreshOff, lang);
  return `${value}${pick(SETTINGS.hours, lang)}`;
}

export function SubscriptionSection() {
  const s = useStore((state) => state);
  const lang = s.settings.lang;
  const options = REFRESH.map((v) => ({ value: String(v), label: refreshLabel(v, lang) }));
  return (
    <section className="card settings-section" aria-labelledby="set-sub">
      <h2 id="set-sub">{s.t("sub_title")}</h2>
      <div className="setting-row">
        <span>{pick(SETTINGS.refreshSchedule, lang)}</span>
        <DropDown
          options={options}
          value={String(s.settings.subscriptionRefresh)}
          label={pick(SETTINGS.refreshSchedule, lang)}
          onChange={(v) => s.updateSettings({ subscriptionRefresh: (REFRESH.find((r) => String(r) === v) ?? "provider") as RefreshSetting })}
        />
      </div>
      {s.profile ? <ProfileControls s={s} /> : <AddSubscription s={s} />}
    </section>
  );
}

function ProfileControls({ s }: { s: StoreState }) {
  const [editing, setEditing] = useState(false);
  const profile = s.profile!;
  const masked = maskSubscriptionUrl(profile.url);
  const cabinet = cabinetLink(profile.meta.webPageUrl);
  const renewLink = buildConfig.bot.subscriptionLink || buildConfig.bot.link;
  return (
    <>
      <p className="sub-url" data-testid="sub-url">
        {masked}
      </p>
      {editing ? (
        <SubscriptionInput
          placeholder={masked}
          submitLabel={s.t("save")}
          onSubmit={async (text) => {
            if (await s.loadSubscription(text)) setEditing(false);
          }}
          onCancel={() => setEditing(false)}
        />
      ) : (
        <div className="row-actions">
          <button type="button" className="btn small" disabled={s.refreshing} onClick={() => void s.refresh()}>
            {s.t(s.refreshing ? "sub_refreshing" : "sub_refresh")}
          </button>
          <button type="button" className="btn small" onClick={() => setEditing(true)}>
            {s.t("sub_change")}
          </button>
          <button type="button" className="btn small" onClick={() => s.openUrl(renewLink)}>
            {s.t("renew")}
          </button>
          {cabinet && (
            <button type="button" className="btn small" onClick={() => s.openUrl(cabinet)}>
              {s.t("open_cabinet")}
            </button>
          )}
          <DeleteButton s={s} />
        </div>
      )}
    </>
  );
}

// Removes on the second press within 4 s; otherwise it returns to its first state.
function DeleteButton({ s }: { s: StoreState }) {
  const { clock } = usePageServices();
  const [armed, setArmed] = useState(false);
  const timer = useRef<ReturnType<typeof clock.setTimer> | null>(null);
  useEffect(() => () => clock.clearTimer(timer.current), [clock]);
  const press = () => {
    clock.clearTimer(timer.current);
    if (armed) {
      setArmed(false);
      void s.removeProfile();
      return;
    }
    setArmed(true);
    timer.current = clock.setTimer(() => setArmed(false), SUB_DELETE_CONFIRM_MS);
  };
  return (
    <button type="button" className={`btn small danger${armed ? " armed" : ""}`} onClick={press}>
      {s.t(armed ? "sub_delete_confirm" : "sub_delete")}
    </button>
  );
}

function AddSubscription({ s }: { s: StoreState }) {
  return (
    <>
      <p className="hint">{s.t("sub_none")}</p>
      <SubscriptionInput
        placeholder={s.t("onb_placeholder")}
        submitLabel={s.t("onb_add")}
        onSubmit={async (text) => {
          if (await s.loadSubscription(text)) s.setPage("home");
        }}
      />
    </>
  );
}
