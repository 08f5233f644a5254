import { createContext, useContext, useSyncExternalStore, type ReactNode } from "react";
import type { AppStore } from "./createAppStore";
import type { StoreState } from "./types";

// Publishes the one store to the component tree. The store is made and started outside React,
// so StrictMode's double mounting changes nothing.
const StoreContext = createContext<AppStore | null>(null);

export function StoreProvider({ store, children }: { store: AppStore; children: ReactNode }) {
  return <StoreContext.Provider value={store}>{children}</StoreContext.Provider>;
}

// A slice of the state; the component renders again only when the slice changes by reference.
export function useStore<T>(selector: (state: StoreState) => T): T {
  const store = useContext(StoreContext);
  if (!store) throw new Error("StoreProvider missing");
  return useSyncExternalStore(store.subscribe, () => selector(store.getState()));
}
