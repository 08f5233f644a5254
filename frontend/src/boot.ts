import { afterNextPaint } from "./runtime/afterNextPaint";

// index.html carries the splash. Evaluating the page's script takes longer than painting the
// splash, so the script (fetched meanwhile, index.html preloads it) starts once the splash is on
// screen.
void afterNextPaint().then(() => import("./main"));
