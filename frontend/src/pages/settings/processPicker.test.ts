import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { systemClock } from "../../runtime/clock";
import { createProcessSource } from "./processPicker";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

it("reads on opening only when the list is missing, failed or 30 s old", async () => {
  const answers: (string[] | Error)[] = [new Error("x"), ["a.exe"], ["b.exe"]];
  const read = vi.fn(async () => {
    const next = answers.shift()!;
    if (next instanceof Error) throw next;
    return next;
  });
  const source = createProcessSource(read, systemClock);
  source.open();
  await vi.advanceTimersByTimeAsync(0);
  expect(source.get()).toEqual({ list: null, loading: false, failed: true });
  source.open(); // after a failure
  await vi.advanceTimersByTimeAsync(0);
  expect(source.get().list).toEqual(["a.exe"]);
  await vi.advanceTimersByTimeAsync(29_999);
  source.open();
  expect(read).toHaveBeenCalledTimes(2);
  await vi.advanceTimersByTimeAsync(1);
  source.open();
  await vi.advanceTimersByTimeAsync(0);
  expect(read).toHaveBeenCalledTimes(3);
  expect(source.get().list).toEqual(["b.exe"]);
});
