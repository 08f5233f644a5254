import { useState, useSyncExternalStore } from "react";
import { filterProcesses, MAX_PROCESS_SEARCH, PROCESS_PAGE } from "../../logic/pages/settings";
import { pick, SETTINGS } from "../../logic/pages/texts";
import { useStore } from "../../store";
import { usePageServices } from "../services";
import { createProcessSource } from "./processPicker";

// The running processes to add from; names are outside text and are shown as text only.
export function ProcessPicker({ listed, disabled, onAdd }: { listed: readonly string[]; disabled: boolean; onAdd(entry: string): boolean }) {
  const { commands, clock } = usePageServices();
  const lang = useStore((s) => s.settings.lang);
  const [source] = useState(() => createProcessSource(() => commands.runningApplications(), clock));
  const state = useSyncExternalStore(source.subscribe, source.get);
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const [count, setCount] = useState(PROCESS_PAGE);
  const found = filterProcesses(state.list ?? [], query);
  const toggle = () => {
    if (!open) {
      source.open();
      setCount(PROCESS_PAGE);
    }
    setOpen(!open);
  };
  const status = state.loading
    ? SETTINGS.processesLoading
    : state.failed
      ? SETTINGS.processesFailed
      : found.length === 0
        ? SETTINGS.processesNone
        : SETTINGS.processesNote;
  return (
    <div className="process-picker">
      <button type="button" className="btn small" aria-expanded={open} onClick={toggle}>
        {pick(open ? SETTINGS.processesHide : SETTINGS.processesOpen, lang)}
      </button>
      {open && (
        <div className="picker-body">
          <div className="input-row">
            <input
              type="search"
              className="text-input"
              aria-label={pick(SETTINGS.processesSearch, lang)}
              placeholder={pick(SETTINGS.processesSearch, lang)}
              maxLength={MAX_PROCESS_SEARCH}
              value={query}
              onChange={(e) => {
                setQuery(e.target.value);
                setCount(PROCESS_PAGE);
              }}
            />
            <button type="button" className="btn small" disabled={state.loading} onClick={() => void source.reload()}>
              {pick(SETTINGS.processesRefresh, lang)}
            </button>
          </div>
          <p className="hint" role="status">
            {pick(status, lang)}
          </p>
          <ul className="process-list">
            {found.slice(0, count).map((entry) => {
              const added = listed.includes(entry);
              return (
                <li key={entry}>
                  <button type="button" className="process-entry" aria-pressed={added} disabled={disabled || added} onClick={() => onAdd(entry)}>
                    <span aria-hidden="true">{added ? "✓" : "+"}</span>
                    <span>{entry}</span>
                  </button>
                </li>
              );
            })}
          </ul>
          {found.length > count && (
            <button type="button" className="btn small ghost" onClick={() => setCount(count + PROCESS_PAGE)}>
              {pick(SETTINGS.processesMore, lang)}
            </button>
          )}
        </div>
      )}
    </div>
  );
}
