import { useSyncExternalStore } from "react";
import { Segmented } from "../../components/Segmented";
import { Switch } from "../../components/Switch";
import { pick, SETTINGS } from "../../logic/pages/texts";
import type { Lang } from "../../logic/state/settings";
import type { VisualEffects } from "../../runtime/visualEffects";
import { useStore } from "../../store";
import { usePageServices } from "../services";
import { Choice, Row } from "./rows";
import { useNativeSwitch } from "./useNativeSwitch";

// Effects, launch and tray behaviour, presence and language.
export function AppSection({ windows }: { windows: boolean }) {
  const { autostart, commands, effects } = usePageServices();
  const s = useStore((state) => state);
  const { t, settings } = s;
  const failed = () => s.toast("error", { key: "err_generic" });
  const launch = useNativeSwitch(
    () => autostart.isEnabled(),
    (on) => (on ? autostart.enable() : autostart.disable()),
    failed,
  );
  const effect = useSyncExternalStore(effects.subscribe, effects.stored);
  const effectOptions = (["off", "sakura", "snow"] as const).map((value) => ({ value, label: t(`visual_effects_${value}`) }));
  const langs: { value: Lang; label: string }[] = [
    { value: "ru", label: SETTINGS.russian.ru },
    { value: "en", label: SETTINGS.english.en },
  ];
  return (
    <section className="card settings-section" aria-labelledby="set-app">
      <h2 id="set-app">{t("set_app")}</h2>
      <Choice label={t("visual_effects")}>
        <Segmented<VisualEffects> options={effectOptions} value={effect} label={t("visual_effects")} onChange={(v) => effects.set(v)} />
      </Choice>
      <Row label={t("autostart")}>
        <Switch checked={launch.value === true} disabled={launch.disabled} label={t("autostart")} onChange={(v) => void launch.change(v)} />
      </Row>
      {windows && <AdminAtLaunch read={commands.adminAtLaunch} write={commands.setAdminAtLaunch} onFailure={failed} />}
      <Row label={t("autoconnect")}>
        <Switch checked={settings.autoConnect} label={t("autoconnect")} onChange={(autoConnect) => s.updateSettings({ autoConnect })} />
      </Row>
      <Row label={pick(SETTINGS.presence, settings.lang)} hint={pick(SETTINGS.presenceHint, settings.lang)}>
        <Switch
          checked={s.sharePresence === true}
          disabled={s.sharePresence === null || s.savingPresence}
          label={pick(SETTINGS.presence, settings.lang)}
          onChange={(v) => void s.changePresence(v)}
        />
      </Row>
      <Row label={t("close_to_tray")}>
        <Switch checked={settings.closeToTray} label={t("close_to_tray")} onChange={(closeToTray) => s.updateSettings({ closeToTray })} />
      </Row>
      <Choice label={t("language")}>
        <Segmented options={langs} value={settings.lang} label={t("language")} onChange={(lang) => s.updateSettings({ lang })} />
      </Choice>
    </section>
  );
}

function AdminAtLaunch({ read, write, onFailure }: { read(): Promise<boolean>; write(v: boolean): Promise<void>; onFailure(): void }) {
  const t = useStore((s) => s.t);
  const admin = useNativeSwitch(read, write, onFailure);
  return (
    <Row label={t("admin_at_launch")} hint={t("admin_at_launch_hint")}>
      <Switch checked={admin.value === true} disabled={admin.disabled} label={t("admin_at_launch")} onChange={(v) => void admin.change(v)} />
    </Row>
  );
}
