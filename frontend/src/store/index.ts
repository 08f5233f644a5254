// The page's store: state, operations and the React binding.
export { createAppStore, type AppStore } from "./createAppStore";
export { StoreProvider, useStore } from "./StoreProvider";
export type * from "./types";
