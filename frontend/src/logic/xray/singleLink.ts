import { defaultDns } from './constants';
import { deepCopy, type JsonObject } from './json';

const LINK_SNIFFING = { enabled: true, destOverride: ['http', 'tls', 'quic'] };

/** Rules of a share-link server: private and (with `ruDirect`) Russian destinations leave directly. */
function directRules(ruDirect: boolean): JsonObject[] {
  const matchers: JsonObject[] = [{ ip: ['geoip:private'] }, { domain: ['geosite:private'] }];
  if (ruDirect) {
    matchers.push({ domain: ['geosite:category-ru', 'domain:ru', 'domain:xn--p1ai'] }, { ip: ['geoip:ru'] });
  }
  return matchers.map((matcher) => ({ type: 'field', ...matcher, outboundTag: 'direct' }));
}

/** The complete configuration behind a server that came from a share link. */
export function singleLinkConfig(outbound: JsonObject, ruDirect = true): JsonObject {
  return {
    log: { loglevel: 'warning' },
    dns: defaultDns(),
    routing: { domainStrategy: 'IPIfNonMatch', rules: directRules(ruDirect) },
    inbounds: [
      {
        tag: 'socks',
        listen: '127.0.0.1',
        port: 10808,
        protocol: 'socks',
        settings: { udp: true, auth: 'noauth' },
        sniffing: deepCopy(LINK_SNIFFING),
      },
      { tag: 'http', listen: '127.0.0.1', port: 10809, protocol: 'http', settings: {}, sniffing: deepCopy(LINK_SNIFFING) },
    ],
    outbounds: [
      { ...deepCopy(outbound), tag: 'proxy' },
      { tag: 'direct', protocol: 'freedom' },
      { tag: 'block', protocol: 'blackhole' },
    ],
  };
}
