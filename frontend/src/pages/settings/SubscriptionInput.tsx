import { useRef, useState, type FormEvent } from "react";
import { pick, SETTINGS } from "../../logic/pages/texts";
import { useStore } from "../../store";
import { usePageServices } from "../services";

// A subscription address field. The address is the key to the account, so it is masked unless the
// user asks to see it, and nothing is prefilled.
export function SubscriptionInput({
  placeholder,
  submitLabel,
  onSubmit,
  onCancel,
}: {
  placeholder: string;
  submitLabel: string;
  onSubmit(text: string): Promise<void>;
  onCancel?(): void;
}) {
  const { clipboard } = usePageServices();
  const t = useStore((s) => s.t);
  const lang = useStore((s) => s.settings.lang);
  const toast = useStore((s) => s.toast);
  const [text, setText] = useState("");
  const [shown, setShown] = useState(false);
  const [sending, setSending] = useState(false);
  const busy = useRef(false);
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy.current || text.trim() === "") return;
    busy.current = true;
    setSending(true);
    try {
      await onSubmit(text.trim());
    } finally {
      busy.current = false;
      setSending(false);
    }
  };
  const paste = async () => {
    try {
      setText((await clipboard.read()).trim());
    } catch {
      toast("error", { key: "paste_failed" });
    }
  };
  return (
    <form className="sub-input" onSubmit={(e) => void submit(e)}>
      <div className="input-row">
        <input
          className="text-input"
          type={shown ? "text" : "password"}
          autoComplete="off"
          spellCheck={false}
          aria-label={t("sub_title")}
          placeholder={placeholder}
          maxLength={4096}
          value={text}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Escape" && onCancel) onCancel();
          }}
        />
        <button type="button" className="btn small ghost" aria-pressed={shown} onClick={() => setShown(!shown)}>
          {pick(shown ? SETTINGS.hide : SETTINGS.reveal, lang)}
        </button>
        <button type="button" className="btn small" onClick={() => void paste()}>
          {t("paste")}
        </button>
      </div>
      <div className="row-actions">
        <button type="submit" className="btn small primary" disabled={sending || text.trim() === ""}>
          {submitLabel}
        </button>
        {onCancel && (
          <button type="button" className="btn small ghost" onClick={onCancel}>
            {t("cancel")}
          </button>
        )}
      </div>
    </form>
  );
}
