import { useSyncExternalStore } from "react";
import { useMinWidth } from "../components/hooks";
import { homeBody, isVpnMode } from "../logic/ui/frame";
import { useStore } from "../store";
import { AccountCard, Announcement, Invitation, OfferBanner, StatCards } from "./home/Cards";
import { ConnectButton } from "./home/ConnectButton";
import { Hero, ServerChoice } from "./home/Hero";
import { Onboarding } from "./home/Onboarding";
import { ServerLine } from "./home/ServerLine";
import { StatusBlock } from "./home/Status";
import { usePageServices } from "./services";
import { ServersPage } from "./ServersPage";
import { RelayPanelView } from "./telegram/RelayPanelView";
import { DiagnosticsPage } from "./DiagnosticsPage";

export function HomePage({ compact }: { compact: boolean }) {
  const mode = useStore((s) => s.settings.mode);
  const body = useStore((s) => homeBody(s.settings.mode, s.profile !== null, s.subState, s.status));
  const hasServers = useStore((s) => s.servers.length > 0);
  const { effects } = usePageServices();
  const kind = useSyncExternalStore(effects.subscribe, effects.effective);
  const dashboard = useMinWidth(1280) && !compact;
  const vpn = isVpnMode(mode);

  const main = (
    <div className="home-main">
      <section className="home-card card">
        <Hero compact={compact} />
        {body === "onboarding" ? (
          <Onboarding />
        ) : (
          <>
            <StatusBlock />
            {body === "account" ? <AccountCard /> : <ConnectButton effects={kind !== "off"} />}
            {vpn && (compact ? hasServers && <ServerChoice /> : <ServerLine />)}
          </>
        )}
      </section>
      {!compact && body !== "onboarding" && (
        <>
          <OfferBanner />
          <StatCards />
          <Announcement />
          <Invitation />
        </>
      )}
    </div>
  );
  if (!dashboard) return <div className="home">{main}</div>;
  // Wide windows: the server list and a tools column beside the home card.
  const withServers = vpn && hasServers;
  return (
    <div className={`home dashboard${withServers ? " with-servers" : ""}`}>
      {main}
      {withServers && (
        <div className="dash-column servers-column">
          <ServersPage embedded />
        </div>
      )}
      <div className="dash-column tools" data-testid="dash-tools">
        <section className="page" aria-label="Telegram">
          <RelayPanelView />
        </section>
        <DiagnosticsPage embedded />
      </div>
    </div>
  );
}
