// The subscription client: accepted addresses, the download policy, body and header reading,
// usability, schedules and the subscription's shown state.
export * from "./types";
export * from "./normalise";
export * from "./headers";
export * from "./decode";
export * from "./usable";
export * from "./fetchProfile";
export * from "./schedule";
export * from "./subState";
export * from "./loadOutcome";
