// Links the sidebar and the account cards open. The store's opener takes only https addresses
// without credentials; a support or cabinet address of another kind would do nothing when
// pressed, so it is replaced by the bot link (support) or not offered at all (cabinet).

export function isHttpsLink(url: string | undefined): url is string {
  if (!url || !URL.canParse(url)) return false;
  const u = new URL(url);
  return u.protocol === "https:" && u.username === "" && u.password === "";
}

export const supportLink = (supportUrl: string | undefined, botLink: string) => (isHttpsLink(supportUrl) ? supportUrl : botLink);
export const cabinetLink = (webPageUrl: string | undefined) => (isHttpsLink(webPageUrl) ? webPageUrl : null);
