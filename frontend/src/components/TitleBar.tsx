import { compactToggleText } from "../logic/ui/frame";
import { Icon } from "./icons";
import { inLang, type Lang, type Translate } from "./text";

// The window's own title bar: the whole bar drags the window, the buttons do not.
export function TitleBar({
  compact,
  changing,
  lang,
  t,
  onCompact,
  onMinimize,
  onMaximize,
  onClose,
  onDrag,
}: {
  compact: boolean;
  changing: boolean;
  lang: Lang;
  t: Translate;
  onCompact(): void;
  onMinimize(): void;
  onMaximize(): void;
  onClose(): void;
  onDrag(): void;
}) {
  const text = compactToggleText(compact);
  return (
    <header
      className="titlebar"
      onPointerDown={(e) => {
        if (e.button === 0 && !(e.target as HTMLElement).closest("button")) onDrag();
      }}
      onDoubleClick={(e) => {
        if (!compact && !(e.target as HTMLElement).closest("button")) onMaximize();
      }}
    >
      <span className="titlebar-title">Zelvik VPN</span>
      <div className="titlebar-buttons">
        <button type="button" className="titlebar-compact" title={inLang(text.title, lang)} disabled={changing} onClick={onCompact}>
          {inLang(text.label, lang)}
        </button>
        <button type="button" className="icon-btn" title={t("minimize")} aria-label={t("minimize")} onClick={onMinimize}>
          <Icon name="minus" size={16} />
        </button>
        {!compact && (
          <button type="button" className="icon-btn" title={t("maximize")} aria-label={t("maximize")} onClick={onMaximize}>
            <Icon name="square" size={14} />
          </button>
        )}
        <button type="button" className="icon-btn titlebar-close" title={t("close")} aria-label={t("close")} onClick={onClose}>
          <Icon name="close" size={16} />
        </button>
      </div>
    </header>
  );
}
