import { processListStale, type ProcessCache } from "../../logic/pages/settings";
import type { Clock } from "../../runtime/clock";

// The running-process list behind the picker, kept between openings for 30 s. A read that a
// newer one has overtaken is dropped.
export interface ProcessSource {
  list: string[] | null;
  loading: boolean;
  failed: boolean;
}

export function createProcessSource(read: () => Promise<string[]>, clock: Clock) {
  let cache: ProcessCache = { list: null, failed: false, readAt: 0 };
  let state: ProcessSource = { list: null, loading: false, failed: false };
  let reads = 0;
  const listeners = new Set<() => void>();
  const set = (next: ProcessSource) => {
    state = next;
    listeners.forEach((l) => l());
  };
  const reload = async () => {
    const id = ++reads;
    set({ ...state, loading: true, failed: false });
    try {
      const list = await read();
      if (id !== reads) return;
      cache = { list, failed: false, readAt: clock.monotonic() };
      set({ list, loading: false, failed: false });
    } catch {
      if (id !== reads) return;
      cache = { ...cache, failed: true };
      set({ list: cache.list, loading: false, failed: true });
    }
  };
  return {
    get: () => state,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    // The picker opens: read unless the list is fresh.
    open() {
      if (processListStale(cache, clock.monotonic())) void reload();
    },
    reload,
  };
}

export type ProcessSourceModel = ReturnType<typeof createProcessSource>;
