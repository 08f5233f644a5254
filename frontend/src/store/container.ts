// A minimal observable value: the snapshot is replaced on every change, so subscribers (and
// React's useSyncExternalStore) can compare by reference.

export interface Container<T> {
  get(): T;
  replace(next: T): void;
  subscribe(listener: () => void): () => void;
}

export function createContainer<T>(initial: T): Container<T> {
  let value = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => value,
    replace(next) {
      if (next === value) return;
      value = next;
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
