import { useEffect, useRef, useState } from "react";

// A switch backed by a native setting: unknown (and disabled) until read, disabled while saving,
// and back to its previous value when the write fails.
export function useNativeSwitch(read: () => Promise<boolean>, write: (value: boolean) => Promise<void>, onFailure: () => void) {
  const [value, setValue] = useState<boolean | null>(null);
  const [saving, setSaving] = useState(false);
  const busy = useRef(false);
  const live = useRef(true);
  const [source] = useState(() => ({ read, write }));
  useEffect(() => {
    live.current = true;
    source
      .read()
      .then((v) => live.current && setValue(v))
      .catch(() => live.current && setValue(false));
    return () => {
      live.current = false;
    };
  }, [source]);
  const change = async (next: boolean) => {
    if (busy.current || value === null) return;
    busy.current = true;
    const before = value;
    setValue(next);
    setSaving(true);
    try {
      await source.write(next);
    } catch {
      if (live.current) setValue(before);
      onFailure();
    } finally {
      busy.current = false;
      if (live.current) setSaving(false);
    }
  };
  return { value, disabled: value === null || saving, change };
}
