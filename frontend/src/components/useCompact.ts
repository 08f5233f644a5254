import { useCallback, useRef, useState } from "react";

// The compact window flag: flipped only when set_compact answered; one change at a time.
export function useCompact(setCompact: (on: boolean) => Promise<void>, onFailure: () => void) {
  const [compact, setFlag] = useState(false);
  const [changing, setChanging] = useState(false);
  const busy = useRef(false);
  const toggle = useCallback(async () => {
    if (busy.current) return;
    busy.current = true;
    setChanging(true);
    const next = !compact;
    try {
      await setCompact(next);
      setFlag(next);
    } catch {
      onFailure();
    } finally {
      busy.current = false;
      setChanging(false);
    }
  }, [compact, setCompact, onFailure]);
  return { compact, changing, toggle };
}
