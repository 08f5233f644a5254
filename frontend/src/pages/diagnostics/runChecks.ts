import type { CheckAnswers, Settled } from "../../logic/pages/diagnostics";
import type { PageServices } from "../services";

const settle = async <T>(p: Promise<T>): Promise<Settled<T>> => {
  try {
    return { ok: true, value: await p };
  } catch {
    return { ok: false };
  }
};

// One diagnostics run: every check at once, the TUN check only outside proxy mode, with a quiet
// update check beside them.
export async function runChecks(commands: PageServices["commands"], mode: string, quietUpdate: () => Promise<void>): Promise<CheckAnswers> {
  const [core, services, health, tun] = await Promise.all([
    settle(commands.coreStatus()),
    settle(commands.serviceChecks()),
    settle(commands.localHealth()),
    mode === "proxy" ? Promise.resolve(null) : settle(commands.tunSupport()),
    quietUpdate().catch(() => {
      // The update line shows its own outcome.
    }),
  ]);
  return { core, services, health, tun };
}
