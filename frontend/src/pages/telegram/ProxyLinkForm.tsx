import { useRef, useState, type FormEvent } from "react";
import { buildConfig } from "../../config/build";
import { MAX_PROXY_LINK, proxyLinkFromInput } from "../../logic/pages/proxyLink";
import { pick, TELEGRAM } from "../../logic/pages/texts";
import { useStore } from "../../store";
import { usePageServices } from "../services";

// A proxy link from elsewhere, checked and opened in Telegram as a rebuilt tg://proxy link.
export function ProxyLinkForm() {
  const { openLink } = usePageServices();
  const lang = useStore((s) => s.settings.lang);
  const t = useStore((s) => s.t);
  const toast = useStore((s) => s.toast);
  const [text, setText] = useState("");
  const opening = useRef(false);
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (opening.current) return;
    const link = proxyLinkFromInput(text, buildConfig.telegram.linkHost);
    if (!link) {
      toast("error", { key: "telegram_proxy_invalid" });
      return;
    }
    opening.current = true;
    try {
      await openLink(link);
      setText("");
    } catch {
      toast("error", { key: "telegram_proxy_open_failed" });
    } finally {
      opening.current = false;
    }
  };
  return (
    <form className="card link-form" onSubmit={(e) => void submit(e)}>
      <label className="field-label" htmlFor="proxy-link">
        {pick(TELEGRAM.linkTitle, lang)}
      </label>
      <p className="hint">{t("telegram_proxy_hint")}</p>
      <div className="input-row">
        <input
          id="proxy-link"
          className="text-input"
          type="password"
          autoComplete="off"
          spellCheck={false}
          maxLength={MAX_PROXY_LINK}
          value={text}
          onChange={(e) => setText(e.target.value)}
        />
        <button type="submit" className="btn" disabled={text.trim() === ""}>
          {t("telegram_proxy_open")}
        </button>
      </div>
    </form>
  );
}
