import type { ReactNode } from "react";
import { Icon } from "./icons";

export interface ToastView {
  id: number | string;
  kind: "error" | "success" | "info";
  text: string;
}

// The messages at the bottom of the window; errors are announced as alerts, others as status.
// Each has its own close button. The update card sits with them.
export function Toasts({
  toasts,
  closeLabel,
  onClose,
  children,
}: {
  toasts: readonly ToastView[];
  closeLabel: string;
  onClose: (id: ToastView["id"]) => void;
  children?: ReactNode;
}) {
  return (
    <div className="toasts">
      {children}
      {toasts.map((t) => (
        <div key={t.id} className={`toast toast-${t.kind}`} role={t.kind === "error" ? "alert" : "status"}>
          <Icon className="toast-icon" name={t.kind === "error" ? "alert" : "check"} size={16} aria-hidden="true" />
          <span className="toast-text">{t.text}</span>
          <button type="button" className="toast-close" aria-label={closeLabel} title={closeLabel} onClick={() => onClose(t.id)}>
            <Icon name="close" size={14} aria-hidden="true" />
          </button>
        </div>
      ))}
    </div>
  );
}
