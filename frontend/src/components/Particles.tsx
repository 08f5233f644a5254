import { useMemo, type CSSProperties } from "react";
import { particles, type ParticleKind } from "../logic/ui/particles";

// Falling petals or flakes. CSS animations only; `paused` stops them while the window is hidden.
export function Particles({ kind, paused }: { kind: ParticleKind; paused: boolean }) {
  const list = useMemo(() => particles(kind), [kind]);
  return (
    <div className={`particles particles-${kind}`} data-paused={paused || undefined} aria-hidden="true">
      {list.map((p, i) => (
        <span
          key={i}
          className="particle"
          style={
            {
              left: `${p.left}%`,
              width: p.size,
              height: p.size,
              opacity: p.opacity,
              animationDelay: `${p.delay}s`,
              animationDuration: `${p.duration}s`,
              "--drift": `${p.drift}px`,
              "--turn": `${p.turn}deg`,
            } as CSSProperties
          }
        />
      ))}
    </div>
  );
}
