import { AUTO_ZAPRET_PROFILE } from "../logic/ui/modes";
import { DropDown } from "./DropDown";
import type { Translate } from "./text";

// The Zapret profile: the automatic one under its own name, the others as they are.
export function ZapretChoice({
  profiles,
  value,
  onChange,
  onRetry,
  t,
  disabled,
}: {
  profiles: readonly string[] | "loading" | "error";
  value: string;
  onChange(name: string): void;
  onRetry(): void;
  t: Translate;
  disabled?: boolean;
}) {
  const list = Array.isArray(profiles) ? profiles : [];
  const placeholder = t(profiles === "loading" ? "zapret_profiles_loading" : profiles === "error" ? "zapret_profiles_error" : "zapret_profiles_empty");
  const options = list.map((name) => ({
    value: name,
    label: name === AUTO_ZAPRET_PROFILE ? t("zapret_auto") : name,
    hint: name === AUTO_ZAPRET_PROFILE ? t("zapret_auto_hint") : undefined,
  }));
  return (
    <div className="zapret-choice">
      <span className="field-label">{t("zapret_profile")}</span>
      <DropDown
        options={options}
        value={value || null}
        onChange={onChange}
        label={t("zapret_profile")}
        placeholder={placeholder}
        disabled={disabled || list.length === 0}
      />
      {list.length === 0 && profiles !== "loading" && (
        <button type="button" className="btn ghost small" onClick={onRetry}>
          {t("retry")}
        </button>
      )}
    </div>
  );
}
