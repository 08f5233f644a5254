import { useEffect, useRef, type ReactNode, type RefObject } from "react";

// A modal dialog: focus moves to `initialFocus` (else the first control), stays inside while it
// is open and goes back where it was; Escape calls `onCancel`.
export function Dialog({
  label,
  onCancel,
  initialFocus,
  className,
  children,
}: {
  label: string;
  onCancel(): void;
  initialFocus?: RefObject<HTMLElement | null>;
  className?: string;
  children: ReactNode;
}) {
  const box = useRef<HTMLDivElement>(null);
  const cancel = useRef(onCancel);
  useEffect(() => {
    cancel.current = onCancel;
  }, [onCancel]);

  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    const first = initialFocus?.current ?? box.current?.querySelector<HTMLElement>("button, input, [tabindex]");
    first?.focus();
    return () => before?.focus?.();
  }, [initialFocus]);

  const onKeyDown = (e: React.KeyboardEvent) => {
    if (e.key === "Escape") {
      e.stopPropagation();
      cancel.current();
      return;
    }
    if (e.key !== "Tab" || !box.current) return;
    const controls = [...box.current.querySelectorAll<HTMLElement>("button:not([disabled]), input:not([disabled]), a[href], [tabindex='0']")];
    if (controls.length === 0) return;
    const first = controls[0]!;
    const last = controls[controls.length - 1]!;
    if (e.shiftKey && document.activeElement === first) {
      e.preventDefault();
      last.focus();
    } else if (!e.shiftKey && document.activeElement === last) {
      e.preventDefault();
      first.focus();
    }
  };

  return (
    <div className="dialog-backdrop">
      <div ref={box} role="dialog" aria-modal="true" aria-label={label} className={`dialog ${className ?? ""}`} onKeyDown={onKeyDown}>
        {children}
      </div>
    </div>
  );
}
