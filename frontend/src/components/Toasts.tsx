import type { ReactNode } from "react";
import { Icon } from "./icons";

export interface ToastView {
  id: number | string;
  kind: "error" | "success" | "info";
  text: string;
}

// The messages at the bottom of the window; errors are announced as alerts, others as status.
// The update card sits with them.
export function Toasts({ toasts, children }: { toasts: readonly ToastView[]; children?: ReactNode }) {
  return (
    <div className="toasts">
      {children}
      {toasts.map((t) => (
        <div key={t.id} className={`toast toast-${t.kind}`} role={t.kind === "error" ? "alert" : "status"}>
          <Icon name={t.kind === "error" ? "close" : "check"} size={16} />
          <span>{t.text}</span>
        </div>
      ))}
    </div>
  );
}
