import type { TextSource } from "./textSource";
import type { Ctx, ToastKind } from "./types";

// At most three messages at a time; errors stay 7 s, the others 3.5 s.
export const MAX_TOASTS = 3;
export const ERROR_TOAST_MS = 7_000;
export const TOAST_MS = 3_500;

export function toastSlice(ctx: Ctx) {
  let nextId = 1;
  return {
    toast(kind: ToastKind, text: TextSource) {
      const id = nextId++;
      ctx.set({ toasts: [...ctx.get().toasts, { id, kind, text }].slice(-MAX_TOASTS) });
      ctx.deps.clock.setTimer(() => ctx.set({ toasts: ctx.get().toasts.filter((t) => t.id !== id) }), kind === "error" ? ERROR_TOAST_MS : TOAST_MS);
    },
    // The close button of a message: it goes at once (its timer later finds nothing to remove).
    dismissToast(id: number) {
      ctx.set({ toasts: ctx.get().toasts.filter((t) => t.id !== id) });
    },
  };
}
