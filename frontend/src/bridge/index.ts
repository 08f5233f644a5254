// The page's contract with the native side: typed command wrappers and event subscriptions over
// one bridge, made on first use.
import { createCommands } from "./commands";
import { createEvents } from "./events";
import { createBridge, lazyShared, type Bridge } from "./surface";

export * from "./answers";
export type { Bridge } from "./surface";
export { isOpenableUrl, URL_NOT_ALLOWED } from "./openUrl";
export type * from "./types";

// The first use loads the framework modules together; later uses share the same bridge.
export const getBridge: () => Promise<Bridge> = lazyShared(async () => {
  const fw = await import("../framework");
  return createBridge({
    client: fw.bridgeClient(),
    plugins: fw.framework(),
    page: { hidden: fw.documentHidden, onFocus: fw.onWindowFocus },
  });
});

export const commands = createCommands(getBridge);
export const events = createEvents(getBridge);
