// The page's settings and its remembered state.
export * from "./settings";
export * from "./persisted";
