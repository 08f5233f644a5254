import { useRef } from "react";
import { LogoMark } from "../../components/icons";
import { connectDisabled } from "../../logic/ui/frame";
import { useStore } from "../../store";

// The round connect button; with effects on a highlight follows a mouse pointer.
export function ConnectButton({ effects }: { effects: boolean }) {
  const s = useStore((st) => st);
  const ref = useRef<HTMLButtonElement>(null);
  const disabled = connectDisabled({ status: s.status, mode: s.settings.mode, hasServer: !!s.selected, zapretProfile: s.zapretProfile });
  const label = s.t(s.status === "connected" ? "disconnect" : "connect");
  return (
    <div className="connect-wrap">
      <button
        ref={ref}
        type="button"
        className="connect-button"
        data-status={s.status}
        aria-label={label}
        disabled={disabled}
        data-testid="connect-button"
        onClick={() => void s.toggle()}
        onPointerMove={(e) => {
          if (!effects || e.pointerType === "touch" || !ref.current) return;
          const r = ref.current.getBoundingClientRect();
          ref.current.style.setProperty("--hx", `${e.clientX - r.left}px`);
          ref.current.style.setProperty("--hy", `${e.clientY - r.top}px`);
        }}
      >
        <LogoMark size={56} />
      </button>
      <span className="connect-label">{label}</span>
    </div>
  );
}
