import { useRef, useState } from "react";
import { Icon } from "../../components/icons";
import { buildConfig } from "../../config/build";
import { checkDesktopSubscriptionUrl } from "../../logic/subscription";
import { useStore } from "../../store";
import { usePageServices } from "../services";

// The first screen without a subscription: paste or type the link, or buy one in the bot.
export function Onboarding() {
  const s = useStore((st) => st);
  const { clipboard } = usePageServices();
  const [text, setText] = useState("");
  const [loading, setLoading] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const canPaste = typeof navigator !== "undefined" && typeof navigator.clipboard?.readText === "function";

  const load = async (value: string) => {
    if (loading || value.trim() === "") return;
    setLoading(true);
    try {
      if (await s.loadSubscription(value)) {
        setText("");
        s.setPage("home");
      }
    } finally {
      setLoading(false);
    }
  };
  const paste = async () => {
    const pasted = await clipboard.read().then(
      (text) => text.trim(),
      () => "",
    );
    if (pasted && checkDesktopSubscriptionUrl(pasted).ok) {
      setText(pasted);
      void load(pasted);
      return;
    }
    s.toast("error", { key: "paste_failed" });
    input.current?.focus();
  };

  return (
    <section className="onboarding" data-testid="onboarding">
      <h1>{s.t("onb_title")}</h1>
      <p className="hint">{s.t("onb_text")}</p>
      <div className="onb-row">
        <input
          ref={input}
          className="text-input"
          value={text}
          placeholder={s.t("onb_placeholder")}
          aria-label={s.t("onb_placeholder")}
          autoComplete="off"
          spellCheck={false}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") void load(text);
          }}
        />
        {canPaste && (
          <button type="button" className="icon-btn" title={s.t("onb_paste")} aria-label={s.t("onb_paste")} onClick={() => void paste()}>
            <Icon name="clipboard" />
          </button>
        )}
      </div>
      <button type="button" className="btn primary wide" disabled={loading || text.trim() === ""} onClick={() => void load(text)}>
        {s.t(loading ? "onb_loading" : "onb_add")}
      </button>
      <div className="divider">
        <span>{s.t("onb_or")}</span>
      </div>
      <button type="button" className="btn wide" onClick={() => s.openUrl(buildConfig.bot.link)}>
        {s.t("onb_buy")}
      </button>
      <p className="hint">{s.t("buy_hint")}</p>
    </section>
  );
}
