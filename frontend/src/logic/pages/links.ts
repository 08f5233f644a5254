// Links from the subscription are outside input: only a web page without credentials in the
// address is offered as a button (the store's opener refuses anything else).
export function isWebLink(url: string | undefined): url is string {
  if (!url || !URL.canParse(url)) return false;
  const u = new URL(url);
  return u.protocol === "https:" && u.username === "" && u.password === "";
}

// The support link: the subscription's own when it is a web page, else the bot.
export const supportLink = (supportUrl: string | undefined, botLink: string) => (isWebLink(supportUrl) ? supportUrl : botLink);
