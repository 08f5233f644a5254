import { supportLink } from "../ui/links";

// Where the support button leads. A Telegram link from the subscription goes to the system opener
// as it is (the store's opener takes web pages only); any other kind that is not a web page is
// replaced by the bot link.
export type LinkTarget = { via: "opener"; url: string } | { via: "web"; url: string };

export function isTelegramLink(url: string | undefined): url is string {
  if (!url || !URL.canParse(url)) return false;
  const u = new URL(url);
  return u.protocol === "tg:" && u.username === "" && u.password === "";
}

export function supportTarget(supportUrl: string | undefined, botLink: string): LinkTarget {
  if (isTelegramLink(supportUrl)) return { via: "opener", url: new URL(supportUrl).href };
  return { via: "web", url: supportLink(supportUrl, botLink) };
}
