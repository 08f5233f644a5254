import { useCallback, useState, type ReactNode } from "react";
import { commands, getBridge } from "../bridge";
import { adminBarVisible, errorGlow, RESIZE_FAILED } from "../logic/ui/frame";
import { maskedHost } from "../logic/ui/host";
import type { UpdateMembers } from "../runtime/pageFlows";
import { useStore, type StoreState } from "../store";
import { DiagnosticsPage } from "../pages/DiagnosticsPage";
import { HomePage } from "../pages/HomePage";
import { ServersPage } from "../pages/ServersPage";
import { SettingsPage } from "../pages/SettingsPage";
import { TelegramPage } from "../pages/TelegramPage";
import { AdminBar } from "./AdminBar";
import { DeviceLimitDialog } from "./DeviceLimitDialog";
import { LogoMark } from "./icons";
import { ImportDialog } from "./ImportDialog";
import { Sidebar } from "./Sidebar";
import { TitleBar } from "./TitleBar";
import { Toasts } from "./Toasts";
import { UpdateCard } from "./UpdateCard";
import { useCompact } from "./useCompact";
import { buildConfig } from "../config/build";

const windowCall = (fn: (b: Awaited<ReturnType<typeof getBridge>>) => Promise<unknown>) => () => {
  void getBridge()
    .then(fn)
    .catch(() => {
      // Window operations are best effort.
    });
};

// The whole window: title bar, administrator bar, sidebar, the current page and the overlays.
export function Frame() {
  const s = useStore((st) => st as StoreState & Partial<UpdateMembers>);
  const lang = s.settings.lang;
  const onResizeFailed = useCallback(() => s.toast("error", { text: RESIZE_FAILED }), [s]);
  const { compact, changing, toggle } = useCompact(commands.setCompact, onResizeFailed);
  // The error that was current when another page was last open does not glow on return.
  const [seenElsewhere, setSeenElsewhere] = useState<unknown>(null);
  const onHome = s.page === "home" || compact;
  if (!onHome && seenElsewhere !== s.storedError) setSeenElsewhere(s.storedError);

  if (!s.ready) {
    return (
      <div className="splash" data-testid="splash">
        <LogoMark size={76} />
      </div>
    );
  }
  const glow = errorGlow({ status: s.status, onHome, error: s.storedError, errorSeenElsewhere: seenElsewhere });
  return (
    <div className="frame" data-status={s.status} data-compact={compact || undefined} data-error-glow={glow || undefined}>
      <TitleBar
        compact={compact}
        changing={changing}
        lang={lang}
        t={s.t}
        onCompact={() => void toggle()}
        onMinimize={windowCall((b) => b.window.minimize())}
        onMaximize={windowCall((b) => b.window.toggleMaximize())}
        onClose={windowCall((b) => b.window.close())}
        onDrag={windowCall((b) => b.invoke("plugin:window|start_dragging"))}
      />
      {adminBarVisible(s.tun, s.settings.mode) && <AdminBarSlot />}
      <div className="frame-body">
        {!compact && <Sidebar />}
        <main className="content">{compact ? <HomePage compact /> : <CurrentPage page={s.page} />}</main>
      </div>
      <Overlays />
    </div>
  );
}

function CurrentPage({ page }: { page: StoreState["page"] }): ReactNode {
  switch (page) {
    case "servers":
      return <ServersPage />;
    case "telegram":
      return <TelegramPage />;
    case "diagnostics":
      return <DiagnosticsPage />;
    case "settings":
      return <SettingsPage />;
    default:
      return <HomePage compact={false} />;
  }
}

function AdminBarSlot() {
  const s = useStore((st) => st);
  const [busy, setBusy] = useState(false);
  const run = async (work: () => Promise<void>) => {
    if (busy) return;
    setBusy(true);
    try {
      await work();
    } catch {
      s.toast("error", { key: "err_generic" });
    } finally {
      setBusy(false);
    }
  };
  return (
    <AdminBar
      dpi={s.settings.mode === "dpi"}
      action={s.tun?.action ?? "none"}
      busy={busy}
      t={s.t}
      // The state is written before the process goes away.
      onRelaunch={() =>
        void run(async () => {
          await s.saveState();
          await commands.relaunchAsAdmin();
        })
      }
      onGrant={() =>
        void run(async () => {
          await commands.grantTunCapability();
          s.setTun(await commands.tunSupport());
        })
      }
    />
  );
}

function Overlays() {
  const s = useStore((st) => st as StoreState & Partial<UpdateMembers>);
  const [importing, setImporting] = useState(false);
  const addPending = async () => {
    if (importing || !s.pendingLink) return;
    setImporting(true);
    try {
      if (await s.loadSubscription(s.pendingLink)) {
        s.setPendingLink(null);
        s.setPage("home");
      }
    } finally {
      setImporting(false);
    }
  };
  const limit = s.deviceLimit;
  return (
    <>
      {s.pendingLink && (
        <ImportDialog
          host={maskedHost(s.pendingLink)}
          replaces={s.profile !== null}
          loading={importing || s.refreshing}
          t={s.t}
          onAdd={() => void addPending()}
          onCancel={() => s.setPendingLink(null)}
        />
      )}
      {limit && !s.pendingLink && (
        <DeviceLimitDialog
          quote={limit.detail?.announce && limit.detail.announce !== s.profile?.meta.announce ? limit.detail.announce : (limit.detail?.remark ?? "")}
          retrying={s.deviceRetrying}
          loading={s.refreshing}
          t={s.t}
          onManage={() => s.openUrl(buildConfig.bot.link)}
          onRetry={s.retryDeviceLimit}
          onDismiss={s.dismissDeviceLimit}
        />
      )}
      <Toasts toasts={s.shownToasts} closeLabel={s.t("close")} onClose={(id) => s.dismissToast(Number(id))}>
        {s.updateBanner && (
          <UpdateCard
            update={s.updateBanner}
            phase={s.updatePhase ?? "idle"}
            progress={s.updateProgress ?? null}
            t={s.t}
            onInstall={() => void s.installUpdate?.()}
            onLater={() => s.snoozeUpdate?.()}
          />
        )}
      </Toasts>
    </>
  );
}
