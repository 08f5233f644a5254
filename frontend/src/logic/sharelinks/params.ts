/** The options every scheme hands to the stream-settings builder. */
export interface LinkParams {
  network?: string | undefined;
  security?: string | undefined;
  sni?: string | undefined;
  fp?: string | undefined;
  alpn?: string | undefined;
  allowInsecure?: boolean | undefined;
  pbk?: string | undefined;
  sid?: string | undefined;
  spx?: string | undefined;
  pqv?: string | undefined;
  ech?: string | undefined;
  host?: string | undefined;
  path?: string | undefined;
  headerType?: string | undefined;
  serviceName?: string | undefined;
  mode?: string | undefined;
  authority?: string | undefined;
  extra?: string | undefined;
  seed?: string | undefined;
}
