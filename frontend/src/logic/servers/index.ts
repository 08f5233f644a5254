/** Server records: from Xray JSON entries and share links, with names, flags and stable ids. */
export { identifierHash } from "./identifierHash";
export { flagEmoji, flagFromName, guessCountry, type NameFlag } from "./names";
export { ServerIds, serverFromLink, serverFromXrayJson, type ServerRecord } from "./record";
