import type { Transport, TransportSink } from "../framework/transport";

// A transport for tests that answers like the native bridge, from a script.
export interface SentCall {
  id: number;
  cmd: string;
  args: Record<string, unknown>;
  raw: Record<string, unknown>;
}

export type Answer = { ok: true; value: unknown } | { ok: false; value: unknown };
// undefined: leave the call unanswered (the test answers it later or closes the channel).
export type Script = (cmd: string, args: Record<string, unknown>) => Answer | undefined;

export interface ScriptedTransport extends Transport {
  sent: SentCall[];
  answer(id: number, answer: Answer): void;
  emit(event: string, payload: unknown): void;
  deliver(text: string): void;
  close(reason?: string): void;
}

export const ok = (value: unknown = null): Answer => ({ ok: true, value });
export const failure = (value: unknown): Answer => ({ ok: false, value });

export function scriptedTransport(script: Script = () => ok()): ScriptedTransport {
  let sink: TransportSink | null = null;
  const sent: SentCall[] = [];
  const deliver = (text: string) => {
    // Replies arrive later, as from a real channel.
    queueMicrotask(() => sink?.message(text));
  };
  const t: ScriptedTransport = {
    sent,
    start(s) {
      sink = s;
    },
    send(text) {
      const raw = JSON.parse(text) as Record<string, unknown>;
      const call: SentCall = {
        id: raw.id as number,
        cmd: raw.cmd as string,
        args: (raw.args ?? {}) as Record<string, unknown>,
        raw,
      };
      sent.push(call);
      const a = script(call.cmd, call.args);
      if (a) t.answer(call.id, a);
    },
    answer(id, a) {
      deliver(JSON.stringify({ id, ok: a.ok, value: a.value }));
    },
    emit(event, payload) {
      deliver(JSON.stringify({ event, payload }));
    },
    deliver,
    close(reason = "bridge closed") {
      sink?.closed(reason);
    },
  };
  return t;
}
