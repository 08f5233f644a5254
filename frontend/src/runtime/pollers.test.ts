import { expect, it } from "vitest";
import { speedBetween } from "./pollers";

it.each([
  [{ up: 0, down: 0 }, { up: 100, down: 400 }, 2, { up: 50, down: 200 }],
  [{ up: 500, down: 500 }, { up: 100, down: 100 }, 1, { up: 0, down: 0 }],
  [{ up: 0, down: 0 }, { up: 100, down: 100 }, 0, { up: 0, down: 0 }],
])("speed from %j to %j over %i s", (a, b, seconds, speed) => {
  expect(speedBetween(a, b, seconds)).toEqual(speed);
});
