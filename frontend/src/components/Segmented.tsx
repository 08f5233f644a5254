import { useRef, type KeyboardEvent } from "react";

export interface SegmentOption<V extends string | number> {
  value: V;
  label: string;
  hint?: string;
}

// A row of mutually exclusive choices (radio group); arrows move the choice.
export function Segmented<V extends string | number>({
  options,
  value,
  onChange,
  label,
  disabled,
}: {
  options: readonly SegmentOption<V>[];
  value: V;
  onChange(next: V): void;
  label: string;
  disabled?: boolean;
}) {
  const group = useRef<HTMLDivElement>(null);
  const at = options.findIndex((o) => o.value === value);
  const onKeyDown = (e: KeyboardEvent) => {
    const step = e.key === "ArrowRight" || e.key === "ArrowDown" ? 1 : e.key === "ArrowLeft" || e.key === "ArrowUp" ? -1 : 0;
    if (!step || disabled) return;
    e.preventDefault();
    const next = (Math.max(at, 0) + step + options.length) % options.length;
    onChange(options[next]!.value);
    group.current?.querySelectorAll<HTMLButtonElement>("button")[next]?.focus();
  };
  return (
    <div ref={group} role="radiogroup" aria-label={label} className="segmented" onKeyDown={onKeyDown}>
      {options.map((o, i) => (
        <button
          key={String(o.value)}
          type="button"
          role="radio"
          aria-checked={o.value === value}
          tabIndex={i === (at < 0 ? 0 : at) ? 0 : -1}
          title={o.hint}
          disabled={disabled}
          className="segment"
          onClick={() => onChange(o.value)}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}
