import { modeOptions, type ModeOption } from "../logic/ui/modes";
import type { Mode } from "../logic/ui/frame";
import { Segmented } from "./Segmented";
import type { Translate } from "./text";

// The connection mode, one option per supported mode in their order.
export function ModeChoice({
  modes,
  value,
  onChange,
  t,
  disabled,
}: {
  modes: readonly Mode[];
  value: Mode;
  onChange(mode: Mode): void;
  t: Translate;
  disabled?: boolean;
}) {
  const options = modeOptions(modes).map((o: ModeOption) => ({
    value: o.mode,
    label: o.labelKey ? o.prefix + t(o.labelKey) : o.prefix,
    hint: t(o.hintKey),
  }));
  const hint = options.find((o) => o.value === value)?.hint;
  return (
    <div className="mode-choice">
      <Segmented options={options} value={value} onChange={onChange} label={t("set_mode")} disabled={disabled} />
      {hint && <p className="hint">{hint}</p>}
    </div>
  );
}
