import { useState } from "react";
import { useStore } from "../../store";

// Settings the main road needs, the two dialogs and the messages.

export function QuickSettings() {
  const t = useStore((s) => s.t);
  const settings = useStore((s) => s.settings);
  const update = useStore((s) => s.updateSettings);
  const [port, setPort] = useState(String(settings.socksPort));
  return (
    <section aria-label={t("set_connection")}>
      <label>
        {t("language")}{" "}
        <select value={settings.lang} onChange={(e) => update({ lang: e.target.value as "ru" | "en" })}>
          <option value="ru">Русский</option>
          <option value="en">English</option>
        </select>
      </label>{" "}
      <label>
        {t("socks_port")}{" "}
        <input
          inputMode="numeric"
          value={port}
          onChange={(e) => setPort(e.target.value)}
          onBlur={() => {
            if (!update({ socksPort: Number(port) })) setPort(String(settings.socksPort));
          }}
        />
      </label>
    </section>
  );
}

export function Dialogs() {
  const t = useStore((s) => s.t);
  const pending = useStore((s) => s.pendingLink);
  const hasProfile = useStore((s) => s.profile !== null);
  const setPending = useStore((s) => s.setPendingLink);
  const load = useStore((s) => s.loadSubscription);
  const setPage = useStore((s) => s.setPage);
  const limit = useStore((s) => s.deviceLimit);
  const retrying = useStore((s) => s.deviceRetrying);
  const retry = useStore((s) => s.retryDeviceLimit);
  const dismiss = useStore((s) => s.dismissDeviceLimit);
  return (
    <>
      {pending && (
        <div role="dialog" aria-label={t("import_title")}>
          <p>{hasProfile ? t("import_replace") : t("import_add")}</p>
          <button type="button" onClick={() => setPending(null)}>
            {t("cancel")}
          </button>
          <button
            type="button"
            onClick={() => {
              setPending(null);
              void load(pending).then((ok) => ok && setPage("home"));
            }}
          >
            {t("onb_add")}
          </button>
        </div>
      )}
      {limit && (
        <div role="dialog" aria-label={t("device_limit_title")} data-testid="device-limit">
          <p>{t("device_limit_body")}</p>
          <p>{retrying ? t("device_limit_waiting") : t("device_limit_paused")}</p>
          <button type="button" onClick={retry}>
            {t("retry")}
          </button>
          <button type="button" onClick={dismiss}>
            {t("close")}
          </button>
        </div>
      )}
    </>
  );
}

export function Toasts() {
  const toasts = useStore((s) => s.toasts);
  return (
    <ul aria-live="polite" data-testid="toasts">
      {toasts.map((toast) => (
        <li key={toast.id} className={`toast ${toast.kind}`} data-kind={toast.kind}>
          {toast.text}
        </li>
      ))}
    </ul>
  );
}
