import { useState } from "react";
import { Segmented } from "../../components/Segmented";
import { Switch } from "../../components/Switch";
import { socksPortFromInput } from "../../logic/pages/settings";
import { pick, SETTINGS } from "../../logic/pages/texts";
import type { PingMode, Routing, TunMtu } from "../../logic/state/settings";
import { useStore } from "../../store";
import { Choice, Row } from "./rows";

// Routing, tunnel MTU, latency method, local port and network switches.
export function ConnectionSection({ windows }: { windows: boolean }) {
  const s = useStore((state) => state);
  const { t, settings } = s;
  const lang = settings.lang;
  const routing: { value: Routing; label: string; hint: string }[] = [
    { value: "subscription", label: t("routing_subscription"), hint: t("routing_subscription_hint") },
    { value: "global", label: t("routing_global"), hint: t("routing_global_hint") },
  ];
  const pings: { value: PingMode; label: string; hint: string }[] = [
    { value: "https", label: t("ping_https"), hint: t("ping_https_hint") },
    { value: "tcp", label: pick(SETTINGS.tcp, lang), hint: t("ping_tcp_hint") },
  ];
  const mtus = ([1280, 1400, 1500] as const).map((value) => ({ value, label: String(value) }));
  const appsFirst = windows && settings.appRoutes.mode === "include" && settings.appRoutes.apps.length > 0;
  return (
    <section className="card settings-section" aria-labelledby="set-connection">
      <h2 id="set-connection">{t("set_connection")}</h2>
      <Choice
        label={t("set_routing")}
        hints={[routing.find((o) => o.value === settings.routing)?.hint, appsFirst ? pick(SETTINGS.routingAppsHint, lang) : undefined]}
      >
        <Segmented options={routing} value={settings.routing} label={t("set_routing")} onChange={(routing) => s.updateSettings({ routing })} />
      </Choice>
      <Choice label={pick(SETTINGS.mtu, lang)} hints={[pick(SETTINGS.mtuHint, lang)]}>
        <Segmented<TunMtu> options={mtus} value={settings.tunMtu} label={pick(SETTINGS.mtu, lang)} onChange={(tunMtu) => s.updateSettings({ tunMtu })} />
      </Choice>
      <Choice label={t("ping_mode")} hints={[pings.find((o) => o.value === settings.pingMode)?.hint]}>
        <Segmented options={pings} value={settings.pingMode} label={t("ping_mode")} onChange={(pingMode) => s.updateSettings({ pingMode })} />
      </Choice>
      <PortField />
      <Row label={t("allow_lan")}>
        <Switch checked={settings.allowLan} label={t("allow_lan")} onChange={(allowLan) => s.updateSettings({ allowLan })} />
      </Row>
      {windows && (
        <Row label={t("dns_leak")}>
          <Switch checked={settings.blockDnsLeak} label={t("dns_leak")} onChange={(blockDnsLeak) => s.updateSettings({ blockDnsLeak })} />
        </Row>
      )}
    </section>
  );
}

// Applied when the field is left or Enter is pressed, so that typing 10808 never passes through
// 1080 as a setting; values outside 1024..65000 are ignored and the field shows the setting again.
function PortField() {
  const s = useStore((state) => state);
  const port = s.settings.socksPort;
  const [draft, setDraft] = useState<string | null>(null);
  const apply = () => {
    if (draft === null) return;
    const next = socksPortFromInput(draft);
    if (next !== null && next !== port) s.updateSettings({ socksPort: next });
    setDraft(null);
  };
  return (
    <Row label={<label htmlFor="socks-port">{s.t("socks_port")}</label>}>
      <input
        id="socks-port"
        className="text-input port-input"
        type="number"
        inputMode="numeric"
        min={1024}
        max={65000}
        readOnly={s.busy}
        value={draft ?? String(port)}
        onChange={(e) => setDraft(e.target.value)}
        onBlur={apply}
        onKeyDown={(e) => {
          if (e.key === "Enter") apply();
          if (e.key === "Escape") setDraft(null);
        }}
      />
    </Row>
  );
}
