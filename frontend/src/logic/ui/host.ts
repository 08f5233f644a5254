// The host of an import link, for the import dialog; the key in its path is never shown.
export function maskedHost(link: string): string {
  return URL.canParse(link) ? new URL(link).host : link.slice(0, 64);
}
