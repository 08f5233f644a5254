import type { ReactNode } from "react";

const KEYS = new Set(["Enter", " ", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight"]);

// Wraps the controls that change the connection: while `locked`, a press or an Enter, Space or
// arrow key inside is stopped before it reaches them and `onLocked` tells the user why.
export function Lock({ locked, onLocked, children }: { locked: boolean; onLocked(): void; children: ReactNode }) {
  const stop = (e: React.SyntheticEvent) => {
    e.preventDefault();
    e.stopPropagation();
    onLocked();
  };
  return (
    <div
      className="lock"
      data-locked={locked || undefined}
      onClickCapture={locked ? stop : undefined}
      onKeyDownCapture={locked ? (e) => KEYS.has(e.key) && stop(e) : undefined}
    >
      {children}
    </div>
  );
}
