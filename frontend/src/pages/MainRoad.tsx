import { buildConfig } from "../config/build";
import { useStore } from "../store";
import { ConnectionPanel } from "./mainRoad/Connection";
import { Dialogs, QuickSettings, Toasts } from "./mainRoad/Extras";
import { ServerList } from "./mainRoad/Servers";
import { Onboarding, SubscriptionSummary } from "./mainRoad/Subscription";

// A plain page for the main road: add a subscription, pick a server, connect, watch the traffic.
export function MainRoad() {
  const ready = useStore((s) => s.ready);
  const version = useStore((s) => s.version);
  const hasProfile = useStore((s) => s.profile !== null);
  return (
    <main className="main-road">
      <header>
        <h1 data-testid="product-name">{buildConfig.productName}</h1>
        <p data-testid="product-version">{version}</p>
      </header>
      {!ready ? (
        <p data-testid="splash">…</p>
      ) : (
        <>
          {hasProfile ? <SubscriptionSummary /> : <Onboarding />}
          <ConnectionPanel />
          <ServerList />
          <QuickSettings />
          <Dialogs />
        </>
      )}
      <Toasts />
    </main>
  );
}
