import { CONSENT_FAILED } from "./connectTexts";
import type { Actions, Ctx } from "./types";

// The small operations: navigation, dialogs, presence consent, Zapret profiles, links.
export function miscSlice(
  ctx: Ctx,
): Pick<Actions, "setPage" | "setPendingLink" | "changePresence" | "reloadZapretProfiles" | "setTun" | "openUrl" | "setReferralDismissed" | "setPersisted"> {
  const { deps } = ctx;
  return {
    setPage: (page) => ctx.set({ page }),
    setPendingLink: (pendingLink) => ctx.set({ pendingLink }),
    setTun: (tun) => ctx.set({ tun }),
    setReferralDismissed: (referralDismissed) => ctx.set({ referralDismissed }),
    setPersisted: (patch) => ctx.set(patch),
    async changePresence(value) {
      const { savingPresence, sharePresence } = ctx.get();
      if (savingPresence || sharePresence === null) return;
      ctx.set({ savingPresence: true });
      try {
        ctx.set({ sharePresence: await deps.commands.setPresence(value) });
      } catch {
        ctx.actions.toast("error", { text: CONSENT_FAILED });
      } finally {
        ctx.set({ savingPresence: false });
      }
    },
    async reloadZapretProfiles() {
      ctx.set({ zapretProfiles: "loading" });
      try {
        const list = await deps.commands.zapretProfiles();
        ctx.set({ zapretProfiles: [...new Set(list.filter((name) => name.trim() !== ""))] });
      } catch {
        ctx.set({ zapretProfiles: "error" });
      }
    },
    // Only web pages without credentials in the address are handed to the system.
    openUrl(url) {
      if (!URL.canParse(url)) {
        ctx.actions.toast("error", { key: "err_generic" });
        return;
      }
      const parsed = new URL(url);
      if (parsed.protocol !== "https:" || parsed.username !== "" || parsed.password !== "") return;
      deps.openExternal(parsed.href).catch(() => {
        // The opener refused or failed; nothing else to do.
      });
    },
  };
}
