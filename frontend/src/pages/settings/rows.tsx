import type { ReactNode } from "react";

// A setting with its control on the right.
export function Row({ label, hint, children }: { label: ReactNode; hint?: string; children: ReactNode }) {
  return (
    <div className="setting-row">
      <span className="setting-text">
        <span>{label}</span>
        {hint && <small className="hint">{hint}</small>}
      </span>
      {children}
    </div>
  );
}

// A choice under its label, with the hints of the current value.
export function Choice({ label, hints = [], children }: { label: string; hints?: (string | undefined)[]; children: ReactNode }) {
  return (
    <div className="setting-choice">
      <span className="field-label">{label}</span>
      {children}
      {hints.map(
        (h) =>
          h && (
            <p key={h} className="hint">
              {h}
            </p>
          ),
      )}
    </div>
  );
}
