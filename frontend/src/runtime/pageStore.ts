import { commands, events, getBridge } from "../bridge";
import { createPageStore } from "../store/productionStore";
import { systemClock } from "./clock";
import { withPageFlows, type FlowStore } from "./pageFlows";

// The running page's store with its update, expiry and tray schedules, on the real bridge.
export function createFlowingPageStore(): FlowStore {
  return withPageFlows(createPageStore(), {
    commands,
    events,
    notify: async (title, body) => (await getBridge()).notify(title, body),
    clock: systemClock,
  });
}
