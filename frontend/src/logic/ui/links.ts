// Links the sidebar and the account cards open. The store's opener takes only https addresses
// without credentials; a Telegram address goes to the system opener as it is; a support address
// of any other kind would do nothing when pressed, so it is replaced by the bot link, and such a
// cabinet address is not offered at all.

export type LinkTarget = { via: "opener"; url: string } | { via: "web"; url: string };

function plainLink(url: string | undefined, protocol: string): url is string {
  if (!url || !URL.canParse(url)) return false;
  const u = new URL(url);
  return u.protocol === protocol && u.username === "" && u.password === "";
}

export const isHttpsLink = (url: string | undefined): url is string => plainLink(url, "https:");
export const isTelegramLink = (url: string | undefined): url is string => plainLink(url, "tg:");

// Where the support button leads.
export function supportTarget(supportUrl: string | undefined, botLink: string): LinkTarget {
  if (isTelegramLink(supportUrl)) return { via: "opener", url: new URL(supportUrl).href };
  return { via: "web", url: isHttpsLink(supportUrl) ? supportUrl : botLink };
}

export const cabinetLink = (webPageUrl: string | undefined) => (isHttpsLink(webPageUrl) ? webPageUrl : null);
