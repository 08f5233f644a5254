import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { afterNextPaint } from "./afterNextPaint";

describe("afterNextPaint", () => {
  let frames: Array<() => void>;
  beforeEach(() => {
    vi.useFakeTimers();
    frames = [];
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });
  const page = (visibilityState: string, withFrames = true) => {
    vi.stubGlobal("document", { visibilityState });
    vi.stubGlobal("requestAnimationFrame", withFrames ? (cb: () => void) => frames.push(cb) : undefined);
  };
  const settled = async (p: Promise<void>) => {
    let done = false;
    void p.then(() => (done = true));
    await vi.advanceTimersByTimeAsync(0);
    return done;
  };

  it.each([
    ["a hidden document", "hidden", true],
    ["a page without animation frames", "visible", false],
  ])("resolves at once for %s", async (_name, visibility, withFrames) => {
    page(visibility, withFrames);
    expect(await settled(afterNextPaint())).toBe(true);
    expect(frames).toHaveLength(0);
  });

  it("resolves in the task after the next frame, not before the frame", async () => {
    page("visible");
    const painted = afterNextPaint();
    expect(await settled(painted)).toBe(false);
    expect(frames).toHaveLength(1);
    frames[0]!();
    expect(await settled(painted)).toBe(true);
  });

  it("stops waiting for a frame that never comes after the bound", async () => {
    page("visible");
    let done = false;
    void afterNextPaint(200).then(() => (done = true));
    await vi.advanceTimersByTimeAsync(199);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
  });
});
