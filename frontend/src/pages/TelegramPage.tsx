import "./pages.css";
import { RelayPanelView } from "./telegram/RelayPanelView";
import { ProxyLinkForm } from "./telegram/ProxyLinkForm";
import { pick, TELEGRAM } from "../logic/pages/texts";
import { useStore } from "../store";

// The local Telegram relay and the opener for proxy links.
export function TelegramPage() {
  const lang = useStore((s) => s.settings.lang);
  return (
    <section className="page telegram-page" aria-labelledby="telegram-title">
      <header className="page-head">
        <h1 id="telegram-title" className="page-title">
          {pick(TELEGRAM.title, lang)}
        </h1>
      </header>
      <RelayPanelView />
      <ProxyLinkForm />
      <div className="card notes">
        <p className="hint">{pick(TELEGRAM.howTo, lang)}</p>
        <p className="hint">{pick(TELEGRAM.routeNote, lang)}</p>
      </div>
    </section>
  );
}
