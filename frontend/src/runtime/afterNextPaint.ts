// Resolves once the browser has painted what the document shows now: after the next animation
// frame and the task that follows it. A hidden document paints nothing and resolves at once, and a
// frame that never comes (the window hidden meanwhile) is waited for at most `boundMs`.
export function afterNextPaint(boundMs = 200): Promise<void> {
  if (document.visibilityState === "hidden" || typeof requestAnimationFrame !== "function") return Promise.resolve();
  return new Promise((resolve) => {
    const bound = setTimeout(resolve, boundMs);
    requestAnimationFrame(() =>
      setTimeout(() => {
        clearTimeout(bound);
        resolve();
      }, 0),
    );
  });
}
