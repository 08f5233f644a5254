import { compact } from '../xray/json';
import { proxyOutbound, type ParsedLink } from './parsedLink';
import { paramsFromQuery } from './params';
import type { LinkParts } from './split';
import { streamSettingsFromParams } from './stream';
import { safeUrlDecode } from './urlDecode';
import { parsePort } from './values';

/** `vless://id@host:port?query#name`. */
export function parseVless(parts: LinkParts): ParsedLink | undefined {
  const id = safeUrlDecode(parts.userPart ?? '');
  const port = parsePort(parts.portText);
  if (!id || !parts.host || !port) return undefined;
  const { query } = parts;
  const user = compact({ id, encryption: query.get('encryption') || 'none', flow: query.get('flow') });
  const settings = { vnext: [{ address: parts.host, port, users: [user] }] };
  const stream = streamSettingsFromParams(paramsFromQuery(query), parts.host);
  return {
    name: parts.fragment,
    protocol: 'vless',
    address: parts.host,
    port,
    outbound: proxyOutbound('vless', settings, stream),
  };
}
