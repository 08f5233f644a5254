// Share links in the published formats of each scheme, with synthetic values only
// (example.com, 203.0.113.0/24, 192.0.2.0/24, 2001:db8::/32).

const UUID = '3f1c2a9e-5b7d-4e2f-9a61-0c8d7e6b5a4f';
const PBK = 'Zx3kQ9vB2mN7pL4tR8sW1yC6hJ0fD5gA-eU_oI2qXk8';

function base64(text: string, urlSafe = false): string {
  const bytes = new TextEncoder().encode(text);
  const encoded = btoa(String.fromCharCode(...bytes));
  return urlSafe ? encoded.replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '') : encoded;
}

const vmessNl = {
  v: '2',
  ps: '🇳🇱 Amsterdam',
  add: 'nl.example.com',
  port: '443',
  id: UUID,
  aid: '0',
  scy: 'auto',
  net: 'ws',
  type: 'none',
  host: 'nl.example.com',
  path: '/vm',
  tls: 'tls',
  sni: 'nl.example.com',
  alpn: 'h2,http/1.1',
  fp: 'chrome',
};

/** Links that give a server, by case name. */
export const LINKS: Record<string, string> = {
  vlessRealityVision: `vless://${UUID}@203.0.113.10:443?encryption=none&flow=xtls-rprx-vision&security=reality&sni=www.example.com&fp=chrome&pbk=${PBK}&sid=6ba85179e30d4fc2&spx=%2F&type=tcp&headerType=none#%F0%9F%87%A9%F0%9F%87%AA%20Frankfurt`,
  vlessRealityDefaultsPqv: `vless://${UUID}@203.0.113.11:443?security=reality&sni=www.example.com&pbk=${PBK}&pqv=bWxkc2E2NS12ZXJpZnk#Reality%20PQ`,
  vlessWsTls: `vless://${UUID}@cdn.example.com:443?type=ws&security=tls&path=%2Fws%3Fed%3D2560&host=cdn.example.com&sni=cdn.example.com&alpn=h2%2Chttp%2F1.1&fp=randomized#WS`,
  vlessGrpc: `vless://${UUID}@203.0.113.12:443?type=grpc&serviceName=grpc-svc&mode=multi&authority=a.example.com&security=tls#gRPC`,
  vlessXhttp: `vless://${UUID}@xh.example.com:443?type=xhttp&path=%2Fxh&mode=packet-up&extra=%7B%22xPaddingBytes%22%3A%22100-1000%22%7D&security=tls#XHTTP`,
  vlessXhttpBrokenExtra: `vless://${UUID}@xh.example.com:443?type=xhttp&path=%2Fxh&extra=%7Bbroken#XHTTP%20broken`,
  vlessSplithttp: `vless://${UUID}@sh.example.com:443?type=splithttp&security=tls#split`,
  vlessRaw: `vless://${UUID}@raw.example.com:443?type=raw&security=none#raw`,
  vlessWebsocket: `vless://${UUID}@ws.example.com:80?type=websocket&host=ws.example.com#websocket`,
  vlessHttpupgrade: `vless://${UUID}@hu.example.com:443?type=httpupgrade&path=%2Fup&host=hu.example.com&security=tls#upgrade`,
  vlessTcpHttp: `vless://${UUID}@203.0.113.13:443?type=tcp&headerType=http&host=a.example.com,b.example.com&path=%2Fa,%2Fb&security=tls#tcp-http`,
  vlessKcp: `vless://${UUID}@203.0.113.14:4000?type=kcp&seed=s3cr3t&headerType=wechat-video#kcp`,
  vlessIpv6NoSni: `vless://${UUID}@[2001:db8::10]:8443?security=tls&type=tcp#v6`,
  vlessPortRange: `vless://${UUID}@range.example.com:443-445?security=tls#range`,
  vlessMlkem: `vless://${UUID}@pq.example.com:443?encryption=mlkem768x25519plus.native.0rtt.cGFzc3dvcmQ&security=tls#mlkem`,
  vlessPeerInsecure: `vless://${UUID}@203.0.113.15:443?security=tls&peer=peer.example.com&insecure=1#peer`,
  vlessAllowInsecureEch: `vless://${UUID}@ech.example.com:443?security=tls&allowInsecure=true&ech=AEX%2B0ABB#ech`,
  vlessFragmentAtEncoded: `vless://${UUID}@at.example.com:443?security=tls#Join%20@chan`,
  vlessFragmentAtRaw: `vless://${UUID}@at.example.com:443?security=tls#Join @chan`,
  vlessPlaceholder: 'vless://00000000-0000-0000-0000-000000000000@0.0.0.0:1?security=none#⚠️ Подписка истекла',
  vlessHtmlEscaped: `vless://${UUID}@amp.example.com:443?type=ws&amp;security=tls&amp;path=%2Fa&amp;sni=amp.example.com#amp`,
  vlessUpperCase: `VLESS://${UUID}@upper.example.com:443?security=tls#Upper`,
  vmessPadded: `vmess://${base64(JSON.stringify(vmessNl))}`,
  vmessUrlSafeFragment: `vmess://${base64(JSON.stringify(vmessNl), true)}#Other%20Name`,
  vmessGrpc: `vmess://${base64(JSON.stringify({ ...vmessNl, ps: 'grpc', net: 'grpc', path: 'svc', host: 'auth.example.com', type: 'multi' }))}`,
  vmessKcp: `vmess://${base64(JSON.stringify({ ...vmessNl, ps: 'kcp', net: 'kcp', type: 'wechat-video', tls: '' }))}`,
  vmessTcpHttp: `vmess://${base64(JSON.stringify({ ...vmessNl, ps: 'tcp-http', net: 'tcp', type: 'http', path: '/a' }))}`,
  vmessXtlsNumeric: `vmess://${base64(JSON.stringify({ ...vmessNl, ps: 'xtls', tls: 'xtls', port: 8443, aid: 64 }))}`,
  vmessUrlForm: `vmess://${UUID}@vm.example.com:443?type=ws&security=tls&path=%2Fp&encryption=auto#n`,
  trojanEncodedPassword: 'trojan://p%40ss%2Bw0rd@trojan.example.com:443?sni=trojan.example.com&type=tcp#T',
  trojanNoSni: 'trojan://pw@203.0.113.20:443#NoSNI',
  trojanRealityGrpc: `trojan://pw@tr.example.com:443?security=reality&pbk=${PBK}&sid=ab&type=grpc&serviceName=tr#TR`,
  trojanPeerInsecure: 'trojan://pw@203.0.113.21:443?peer=peer.example.com&allowInsecure=1#peer',
  trojanRawAt: 'trojan://pa@ss@host.example.com:443#last-at',
  ssSip002UrlSafe: 'ss://Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTpwYXNzd29yZA@ss.example.com:8388#SS',
  ssSip022: 'ss://2022-blake3-aes-256-gcm:YctPZ6U7xPPcU+gp3u+0tx/tRizJN9K8y+uKlW2qjlI%3D@ss.example.com:443#S2',
  ssUpperMethod: 'ss://AES-256-GCM:pw@ss.example.com:8388#upper',
  ssEmptyPlugin: 'ss://aes-128-gcm:pw@ss.example.com:8388/?plugin=#empty-plugin',
  ssOutline: 'ss://aes-128-gcm:pw@ss.example.com:8388/?outline=1#outline',
  ssLegacy: `ss://${base64('aes-128-gcm:test@192.0.2.5:8388')}#legacy`,
  ssLegacyIpv6: `ss://${base64('aes-128-gcm:test@[2001:db8::5]:8388')}#legacy-v6`,
  ssLegacySlash: 'ss://YWVzLTI1Ni1nY206cHcxMDA/QDE5Mi4wLjIuNTo4Mzg4#x',
  ssStandardBase64Slash: `ss://${base64('aes-256-gcm:pw100?')}@ss.example.com:8388#std`,
  hy2Full: 'hysteria2://authpw@hy.example.com:443/?sni=hy.example.com&obfs=salamander&obfs-password=ob%2Bpw&insecure=1&pinSHA256=ab12cd34#HY2',
  hy2PortList: 'hy2://a@hy.example.com:443,20000-30000/?sni=hy.example.com#list',
  hy2Mport: 'hy2://a@hy.example.com/?mport=20000-30000#mport',
  hy2NoPort: 'hy2://a@hy.example.com/#noport',
  hy2NoAuth: 'hysteria2://hy.example.com:443#noauth',
  hy2UserPass: 'hysteria2://user:pass@hy.example.com:443#userpass',
  hy2IpHost: 'hy2://a@203.0.113.40:443#ip',
  hy2IpHostV6: 'hy2://a@[2001:db8::40]:443#ipv6',
  hy2SalamanderNoPassword: 'hy2://a@hy.example.com:443?obfs=salamander&obfs-password=#noobfs',
  socksBase64: 'socks://dXNlcjpwYXNz@203.0.113.30:1080#S',
  socks5Plain: 'socks5://user:pass@h.example.com:1080',
  socks5NoUser: 'socks5://h.example.com:1080',
  httpUser: 'http://user:pass@proxy.example.com:8080',
  httpsSni: 'https://proxy.example.com:443?sni=p.example.com',
};

/** Texts that give no server, by reason. */
export const REFUSED: Record<string, string> = {
  portZero: `vless://${UUID}@203.0.113.10:0#zero`,
  portTooHigh: `vless://${UUID}@203.0.113.10:70000#high`,
  portWithLetters: `vless://${UUID}@203.0.113.10:443abc#letters`,
  vlessNoId: 'vless://@203.0.113.10:443#noid',
  vlessNoHost: `vless://${UUID}@:443#nohost`,
  vlessNoPort: `vless://${UUID}@203.0.113.10#noport`,
  trojanNoPassword: 'trojan://@203.0.113.20:443',
  vmessNotJson: `vmess://${base64('not json at all')}`,
  vmessJsonArray: `vmess://${base64('[1,2]')}`,
  vmessNoId: `vmess://${base64(JSON.stringify({ ...vmessNl, id: '' }))}`,
  vmessNoAdd: `vmess://${base64(JSON.stringify({ ...vmessNl, add: undefined }))}`,
  ssPlugin: 'ss://aes-128-gcm:pw@ss.example.com:8388/?plugin=obfs-local%3Bobfs%3Dhttp#plugin',
  ssNoMethod: `ss://${base64('nocolon')}@ss.example.com:8388`,
  ssLegacyBroken: `ss://${base64('aes-128-gcm:test')}#nohost`,
  hy2BadPort: 'hy2://a@hy.example.com:0#bad',
  hy2BadMport: 'hy2://a@hy.example.com/?mport=abc#bad',
  tuic: `tuic://${UUID}:pw@203.0.113.50:443#tuic`,
  bareVless: 'vless://',
  notALink: 'hello world',
  empty: '',
};
