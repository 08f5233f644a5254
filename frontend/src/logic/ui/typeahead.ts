// Keyboard search in a list by label prefix: letters typed within 700 ms of each other form one
// search text; the same single letter typed again steps to the next option starting with it.

export const TYPEAHEAD_GAP_MS = 700;

export interface TypeaheadState {
  text: string;
  at: number;
}

export const emptyTypeahead: TypeaheadState = { text: "", at: -Infinity };

export function typeahead(
  labels: readonly string[],
  current: number,
  state: TypeaheadState,
  key: string,
  now: number,
): { index: number; state: TypeaheadState } {
  const letter = key.toLocaleLowerCase();
  const joined = now - state.at <= TYPEAHEAD_GAP_MS ? state.text + letter : letter;
  const repeated = joined.length > 1 && [...joined].every((c) => c === letter);
  const text = repeated ? letter : joined;
  const next: TypeaheadState = { text: joined, at: now };
  const n = labels.length;
  if (n === 0) return { index: current, state: next };
  // A fresh or repeated letter starts after the current option; a longer text may stay on it.
  const start = text.length === 1 ? current + 1 : Math.max(current, 0);
  for (let step = 0; step < n; step++) {
    const i = (((start + step) % n) + n) % n;
    if (labels[i]!.toLocaleLowerCase().startsWith(text)) return { index: i, state: next };
  }
  return { index: current, state: next };
}
