import "./pages.css";
import { useEffect, useRef, useState } from "react";
import { diagnosticReport, diagnosticRows, updateLine, type DiagnosticRow, type UpdateLine } from "../logic/pages/diagnostics";
import { DIAGNOSTICS, pick } from "../logic/pages/texts";
import { isTransitioning } from "../logic/ui/frame";
import { useStore, type StoreState } from "../store";
import { updatesFrom, type UpdatesView } from "./diagnostics/updates";
import { runChecks } from "./diagnostics/runChecks";
import { usePageServices } from "./services";

// Installation and reachability checks, with a report to copy for support. `embedded` is the
// dashboard's copy, under a lower heading.
export function DiagnosticsPage({ embedded = false }: { embedded?: boolean }) {
  const s = useStore((state) => state);
  const { commands, clipboard } = usePageServices();
  const [running, setRunning] = useState(false);
  const [rows, setRows] = useState<DiagnosticRow[] | null>(null);
  const [fallback, setFallback] = useState<string | null>(null);
  // Moved on by every run and by leaving the page: answers of an older run are dropped.
  const run = useRef(0);
  useEffect(() => {
    const mounted = run;
    return () => {
      mounted.current++;
    };
  }, []);
  const lang = s.settings.lang;
  const updates = updatesFrom(s);
  const Heading = embedded ? "h2" : "h1";

  const check = async () => {
    if (running) return;
    const token = ++run.current;
    setRunning(true);
    setFallback(null);
    const answers = await runChecks(commands, s.settings.mode, updates.refresh);
    if (token !== run.current) return;
    setRows(diagnosticRows(answers));
    setRunning(false);
  };
  const copy = async () => {
    if (!rows) return;
    const report = diagnosticReport(rows, lang);
    try {
      await clipboard.write(report);
      setFallback(null);
      s.toast("success", { key: "diag_copied" });
    } catch {
      setFallback(report);
    }
  };

  return (
    <section className="page diagnostics-page" aria-labelledby="diagnostics-title">
      <header className="page-head">
        <Heading id="diagnostics-title" className="page-title">
          {s.t("nav_diagnostics")}
        </Heading>
      </header>
      <p className="hint">{pick(DIAGNOSTICS.intro, lang)}</p>
      <UpdateStatus line={updateLine(updates)} updates={updates} s={s} />
      <div className="row-actions">
        <button type="button" className="btn primary" disabled={running || isTransitioning(s.status)} onClick={() => void check()}>
          {s.t(running ? "diag_checking" : "diag_check")}
        </button>
        {rows && (
          <button type="button" className="btn" onClick={() => void copy()}>
            {s.t("diag_copy")}
          </button>
        )}
      </div>
      {rows && (
        <dl className="card diag-rows" data-testid="diag-rows">
          {rows.map((r) => (
            <div key={r.id} className={`diag-row tone-${r.tone}`}>
              <dt>{pick(r.label, lang)}</dt>
              <dd>{pick(r.value, lang)}</dd>
            </div>
          ))}
        </dl>
      )}
      {fallback !== null && (
        <textarea className="text-input report" readOnly value={fallback} aria-label={s.t("diag_copy")} onFocus={(e) => e.currentTarget.select()} />
      )}
      <p className="hint">{s.t("diag_copy_help")}</p>
    </section>
  );
}

const LINE_KEYS: Record<Exclude<UpdateLine, "available">, string> = {
  unavailable: "upd_unavailable",
  checking: "upd_checking",
  failed: "upd_check_failed",
  latest: "upd_latest",
  check: "upd_check",
};

function UpdateStatus({ line, updates, s }: { line: UpdateLine; updates: UpdatesView; s: StoreState }) {
  if (line === "available") {
    return (
      <button type="button" className="btn small update-available" onClick={updates.install}>
        {pick(DIAGNOSTICS.updateAvailable, s.settings.lang)}
      </button>
    );
  }
  return <p className="hint update-line">{s.t(LINE_KEYS[line])}</p>;
}
