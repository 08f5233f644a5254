import { useRef, useState } from "react";
import { Icon } from "../../components/icons";
import { Segmented } from "../../components/Segmented";
import type { AppRoutesMode } from "../../logic/xray/appPaths";
import { MAX_APP_ROUTES } from "../../logic/xray/appPaths";
import { addApp, appEntryParts, removeApp } from "../../logic/pages/settings";
import { pick, SETTINGS } from "../../logic/pages/texts";
import { useStore } from "../../store";
import { usePageServices } from "../services";
import { ProcessPicker } from "./ProcessPicker";

// Which applications the TUN mode sends through the VPN: all, all but the listed, or only the listed.
export function AppRoutesEditor() {
  const { commands } = usePageServices();
  const s = useStore((state) => state);
  const lang = s.settings.lang;
  const routes = s.settings.appRoutes;
  const [name, setName] = useState("");
  const [problem, setProblem] = useState<"invalid" | "duplicate" | null>(null);
  const [picking, setPicking] = useState(false);
  const pickingNow = useRef(false);
  const full = routes.apps.length >= MAX_APP_ROUTES;
  const addDisabled = s.busy || picking || full;

  const setApps = (apps: string[]) => s.updateSettings({ appRoutes: { ...routes, apps } });
  const add = (text: string) => {
    const result = addApp(s.settings.appRoutes.apps, text);
    if (!result.ok) {
      setProblem(result.reason === "full" ? null : result.reason);
      return false;
    }
    setProblem(null);
    return setApps(result.apps);
  };
  const browse = async () => {
    if (pickingNow.current) return;
    pickingNow.current = true;
    setPicking(true);
    try {
      const path = await commands.chooseExecutable();
      if (path) add(path);
    } catch {
      s.toast("error", { text: SETTINGS.browseFailed });
    } finally {
      pickingNow.current = false;
      setPicking(false);
    }
  };
  const modes: { value: AppRoutesMode; label: string }[] = [
    { value: "all", label: pick(SETTINGS.appsAll, lang) },
    { value: "exclude", label: pick(SETTINGS.appsExclude, lang) },
    { value: "include", label: pick(SETTINGS.appsInclude, lang) },
  ];
  const note = routes.mode === "include" ? SETTINGS.appsIncludeNote : routes.mode === "exclude" ? SETTINGS.appsExcludeNote : null;

  return (
    <section className="card settings-section" aria-labelledby="set-apps">
      <h2 id="set-apps">{`${pick(SETTINGS.appsTitle, lang)} · TUN`}</h2>
      <Segmented
        options={modes}
        value={routes.mode}
        label={pick(SETTINGS.appsTitle, lang)}
        onChange={(mode) => s.updateSettings({ appRoutes: { ...routes, mode } })}
      />
      {note && <p className="hint">{pick(note, lang)}</p>}
      {routes.mode !== "all" && (
        <>
          <ProcessPicker listed={routes.apps} disabled={addDisabled} onAdd={add} />
          <form
            className="input-row"
            onSubmit={(e) => {
              e.preventDefault();
              if (!addDisabled && add(name)) setName("");
            }}
          >
            <input
              className="text-input"
              aria-label={pick(SETTINGS.appPlaceholder, lang)}
              placeholder={pick(SETTINGS.appPlaceholder, lang)}
              maxLength={2048}
              spellCheck={false}
              value={name}
              disabled={addDisabled}
              onChange={(e) => {
                setName(e.target.value);
                setProblem(null);
              }}
            />
            <button type="submit" className="btn small" disabled={addDisabled || name.trim() === ""}>
              {pick(SETTINGS.add, lang)}
            </button>
            <button type="button" className="btn small" disabled={addDisabled} onClick={() => void browse()}>
              {pick(SETTINGS.browse, lang)}
            </button>
          </form>
          {problem && (
            <p className="hint warn-text" role="alert">
              {pick(problem === "invalid" ? SETTINGS.appInvalid : SETTINGS.appDuplicate, lang)}
            </p>
          )}
          {routes.apps.length === 0 ? (
            <p className="hint">{pick(SETTINGS.appsEmpty, lang)}</p>
          ) : (
            <ul className="app-list" aria-label={pick(SETTINGS.appsTitle, lang)}>
              {routes.apps.map((entry) => {
                const parts = appEntryParts(entry);
                return (
                  <li key={entry} className="app-entry">
                    <span className="app-text">
                      <span>{parts.file}</span>
                      <small className="hint">{parts.folder ?? pick(SETTINGS.anyFolder, lang)}</small>
                    </span>
                    <button
                      type="button"
                      className="icon-btn"
                      aria-label={pick(SETTINGS.remove, lang) + parts.file}
                      title={pick(SETTINGS.remove, lang) + parts.file}
                      onClick={() => setApps(removeApp(routes.apps, entry))}
                    >
                      <Icon name="close" size={16} />
                    </button>
                  </li>
                );
              })}
            </ul>
          )}
          <p className="hint">{pick(SETTINGS.appsClosing, lang)}</p>
        </>
      )}
    </section>
  );
}
