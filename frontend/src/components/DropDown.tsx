import { useCallback, useEffect, useId, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { placePopup, type Placement } from "../logic/ui/popup";
import { emptyTypeahead, typeahead } from "../logic/ui/typeahead";
import { Icon } from "./icons";

export interface DropDownOption<V extends string> {
  value: V;
  label: string;
  // Drawn before the label (a flag, an icon); the label alone is searched.
  prefix?: ReactNode;
  hint?: string;
}

interface Props<V extends string> {
  options: readonly DropDownOption<V>[];
  value: V | null;
  onChange(value: V): void;
  label: string;
  placeholder?: string;
  disabled?: boolean;
  className?: string;
  testId?: string;
}

const OPTION_HEIGHT = 40;

// A button with combobox semantics whose list opens in the document body.
export function DropDown<V extends string>({ options, value, onChange, label, placeholder, disabled, className, testId }: Props<V>) {
  const listId = useId();
  const button = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(-1);
  const [place, setPlace] = useState<Placement | null>(null);
  const search = useRef(emptyTypeahead);
  const chosen = options.findIndex((o) => o.value === value);

  const close = useCallback(() => {
    setOpen(false);
    setPlace(null);
  }, []);
  const openAt = (index: number) => {
    if (disabled || options.length === 0) return;
    setActive(index < 0 ? 0 : Math.min(index, options.length - 1));
    setOpen(true);
  };
  const choose = (index: number) => {
    const option = options[index];
    close();
    if (option && option.value !== value) onChange(option.value);
  };

  const reposition = useCallback(() => {
    const el = button.current;
    if (!el) return;
    const r = el.getBoundingClientRect();
    const vw = document.documentElement.clientWidth;
    const vh = document.documentElement.clientHeight;
    // The list closes once its button has left the visible area.
    if (r.bottom <= 0 || r.top >= vh || r.right <= 0 || r.left >= vw) return close();
    setPlace(placePopup({ left: r.left, top: r.top, width: r.width, height: r.height }, { width: vw, height: vh }, options.length * OPTION_HEIGHT + 8));
  }, [close, options.length]);

  useLayoutEffect(() => {
    if (open) reposition();
  }, [open, reposition]);

  useEffect(() => {
    if (!open) return;
    const outside = (e: PointerEvent) => {
      const t = e.target as Node;
      if (!button.current?.contains(t) && !list.current?.contains(t)) close();
    };
    document.addEventListener("pointerdown", outside, true);
    window.addEventListener("resize", reposition);
    window.addEventListener("scroll", reposition, true);
    window.addEventListener("blur", close);
    return () => {
      document.removeEventListener("pointerdown", outside, true);
      window.removeEventListener("resize", reposition);
      window.removeEventListener("scroll", reposition, true);
      window.removeEventListener("blur", close);
    };
  }, [open, close, reposition]);

  useEffect(() => {
    if (open && active >= 0) list.current?.children[active]?.scrollIntoView?.({ block: "nearest" });
  }, [open, active]);

  const onKeyDown = (e: KeyboardEvent<HTMLButtonElement>) => {
    const last = options.length - 1;
    const move = (index: number) => (open ? setActive(index) : openAt(index));
    switch (e.key) {
      case "ArrowDown":
        e.preventDefault();
        return move(open ? Math.min(active + 1, last) : chosen);
      case "ArrowUp":
        e.preventDefault();
        return move(open ? Math.max(active - 1, 0) : chosen);
      case "Home":
        e.preventDefault();
        return move(0);
      case "End":
        e.preventDefault();
        return move(last);
      case "Enter":
      case " ":
        e.preventDefault();
        return open ? choose(active) : openAt(chosen);
      case "Escape":
        if (open) {
          e.preventDefault();
          close();
        }
        return;
      case "Tab":
        if (open) choose(active);
        return;
      default:
        if (e.key.length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey && e.key !== " ") {
          const found = typeahead(
            options.map((o) => o.label),
            open ? active : chosen,
            search.current,
            e.key,
            performance.now(),
          );
          search.current = found.state;
          if (open) setActive(found.index);
          else if (found.index !== chosen && options[found.index]) onChange(options[found.index]!.value);
        }
    }
  };

  const current = chosen >= 0 ? options[chosen] : null;
  return (
    <>
      <button
        ref={button}
        type="button"
        role="combobox"
        aria-label={label}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        aria-activedescendant={open && active >= 0 ? `${listId}-${active}` : undefined}
        className={`dropdown ${className ?? ""}`}
        disabled={disabled}
        data-testid={testId}
        onClick={() => (open ? close() : openAt(chosen))}
        onKeyDown={onKeyDown}
        onBlur={close}
      >
        <span className="dropdown-value">
          {current?.prefix}
          <span className="dropdown-label">{current?.label ?? placeholder ?? ""}</span>
        </span>
        <Icon name="chevron" size={16} className="dropdown-chevron" />
      </button>
      {open &&
        place &&
        createPortal(
          <ul
            ref={list}
            id={listId}
            role="listbox"
            aria-label={label}
            className={`dropdown-list${place.above ? " above" : ""}`}
            style={{ left: place.left, top: place.top, width: place.width, maxHeight: place.maxHeight }}
            // Presses inside the list must not take the focus away from the button.
            onPointerDown={(e) => e.preventDefault()}
          >
            {options.map((o, i) => (
              <li
                key={o.value}
                id={`${listId}-${i}`}
                role="option"
                aria-selected={i === chosen}
                className={`dropdown-option${i === active ? " active" : ""}`}
                onPointerEnter={() => setActive(i)}
                onClick={() => choose(i)}
              >
                {o.prefix}
                <span className="dropdown-option-text">
                  <span>{o.label}</span>
                  {o.hint && <small>{o.hint}</small>}
                </span>
                {i === chosen && <Icon name="check" size={16} />}
              </li>
            ))}
          </ul>,
          document.body,
        )}
    </>
  );
}
