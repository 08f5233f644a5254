import type { Transport } from "./transport";
import { decodeIncoming, encodeCall, type JsonArgs } from "./wire";

export type EventHandler = (payload: unknown) => void;
export type Unlisten = () => void;

export interface BridgeClient {
  // Resolves with the answer's value; rejects with the failure value exactly as the native side
  // sent it (a text, a {code, message} record or null), or with a text when the channel failed.
  invoke<T = unknown>(cmd: string, args?: JsonArgs): Promise<T>;
  listen(event: string, handler: EventHandler): Unlisten;
}

interface Pending {
  resolve(value: unknown): void;
  reject(reason: unknown): void;
}

export const CHANNEL_CLOSED = "bridge closed";

export function createClient(transport: Transport): BridgeClient {
  const pending = new Map<number, Pending>();
  const handlers = new Map<string, Set<EventHandler>>();
  let nextId = 1;
  let closedReason: string | null = null;

  transport.start({
    message(text) {
      const msg = decodeIncoming(text);
      if (!msg) return;
      if (msg.kind === "reply") {
        const call = pending.get(msg.id);
        if (!call) return;
        pending.delete(msg.id);
        if (msg.ok) call.resolve(msg.value);
        else call.reject(msg.value);
        return;
      }
      // A copy, so that a handler that unlistens does not disturb this delivery.
      for (const handler of [...(handlers.get(msg.event) ?? [])]) {
        try {
          handler(msg.payload);
        } catch {
          // One handler's fault must not keep the event from the others.
        }
      }
    },
    closed(reason) {
      if (closedReason !== null) return;
      closedReason = reason || CHANNEL_CLOSED;
      const calls = [...pending.values()];
      pending.clear();
      for (const call of calls) call.reject(closedReason);
    },
  });

  return {
    invoke<T>(cmd: string, args?: JsonArgs): Promise<T> {
      if (closedReason !== null) return Promise.reject(closedReason);
      const id = nextId++;
      return new Promise<T>((resolve, reject) => {
        pending.set(id, { resolve: resolve as (v: unknown) => void, reject });
        try {
          transport.send(encodeCall(id, cmd, args));
        } catch (e) {
          pending.delete(id);
          reject(e instanceof Error ? e.message : String(e));
        }
      });
    },
    listen(event, handler) {
      let set = handlers.get(event);
      if (!set) {
        set = new Set();
        handlers.set(event, set);
      }
      // Each registration is its own entry, even for the same function.
      const entry: EventHandler = (payload) => handler(payload);
      set.add(entry);
      return () => {
        set.delete(entry);
      };
    },
  };
}
