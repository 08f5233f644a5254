import { useRef } from "react";
import { Dialog } from "./Dialog";
import { Icon } from "./icons";
import type { Translate } from "./text";

// Asks before a deep-linked subscription replaces (or becomes) the profile. `cancel` has the
// focus first, so an Enter pressed by habit does not import.
export function ImportDialog({
  host,
  replaces,
  loading,
  t,
  onAdd,
  onCancel,
}: {
  host: string;
  replaces: boolean;
  loading: boolean;
  t: Translate;
  onAdd(): void;
  onCancel(): void;
}) {
  const cancel = useRef<HTMLButtonElement>(null);
  return (
    <Dialog label={t("import_title")} onCancel={onCancel} initialFocus={cancel} className="import-dialog">
      <div className="dialog-icon">
        <Icon name="link" size={22} />
      </div>
      <h2>{t("import_title")}</h2>
      <p>{t(replaces ? "import_replace" : "import_add")}</p>
      <blockquote className="quote">{host}</blockquote>
      <div className="dialog-actions">
        <button ref={cancel} type="button" className="btn ghost" onClick={onCancel}>
          {t("cancel")}
        </button>
        <button type="button" className="btn primary" disabled={loading} onClick={onAdd}>
          {t("onb_add")}
        </button>
      </div>
    </Dialog>
  );
}
