// The falling particles of the hero card: fixed formulas, so that the scene is the same on every
// start and needs no randomness.

export type ParticleKind = "sakura" | "snow";

export interface Particle {
  // Start position, percent of the width.
  left: number;
  delay: number; // s
  duration: number; // s
  size: number; // px
  // Horizontal drift in px; negative drifts to the left.
  drift: number;
  opacity: number;
  // Petal turn in degrees (0 for flakes).
  turn: number;
}

export const PARTICLE_COUNT: Readonly<Record<ParticleKind, number>> = { sakura: 16, snow: 28 };

export function particle(kind: ParticleKind, i: number): Particle {
  const n = PARTICLE_COUNT[kind];
  const snow = kind === "snow";
  const drift = 16 + ((i * 29) % 42);
  return {
    left: (i * 37 + 6) % 99,
    delay: Math.round(((i * 17) % n) * 0.21 * 100) / 100,
    duration: (snow ? 9 : 16) + ((i * 17) % 13),
    size: snow ? 2 + (i % 4) : 7 + ((i * 13 + 3) % 7),
    drift: i % 3 === 0 ? -drift : drift,
    opacity: Math.round((0.3 + ((i * 13) % 7) * 0.04) * 100) / 100,
    turn: snow ? 0 : ((i * 53) % 240) - 120,
  };
}

export function particles(kind: ParticleKind): Particle[] {
  return Array.from({ length: PARTICLE_COUNT[kind] }, (_, i) => particle(kind, i));
}
