/** Flags and countries read from server names. */

const REGIONAL_A = 0x1f1e6;
const REGIONAL_Z = 0x1f1ff;
const WHITE_FLAG = 0x1f3f3;
const VARIATION_SELECTOR = 0xfe0f;
const ZERO_WIDTH_JOINER = 0x200d;
const WHITE_FLAG_TEXT = String.fromCodePoint(WHITE_FLAG);

export interface NameFlag {
  /** The flag emoji (a regional-indicator pair), when the name carries one. */
  flag?: string;
  /** Two lower-case letters, with the flag. */
  countryCode?: string;
  /** The name without its leading flag, trimmed (the whole name when the flag is not leading). */
  rest: string;
}

function isRegional(codePoint: number | undefined): codePoint is number {
  return codePoint !== undefined && codePoint >= REGIONAL_A && codePoint <= REGIONAL_Z;
}

/** A white flag that is not the start of a joined sequence (such as the rainbow flag). */
function hasLoneWhiteFlag(points: number[]): boolean {
  return points.some((point, i) => {
    if (point !== WHITE_FLAG) return false;
    const next = points[i + 1] === VARIATION_SELECTOR ? points[i + 2] : points[i + 1];
    return next !== ZERO_WIDTH_JOINER;
  });
}

/** Two ASCII letters (any case) as their regional-indicator flag; anything else gives the empty text. */
export function flagEmoji(code: string): string {
  if (!/^[A-Za-z]{2}$/.test(code)) return "";
  const lower = code.toLowerCase();
  return String.fromCodePoint(REGIONAL_A + lower.charCodeAt(0) - 97, REGIONAL_A + lower.charCodeAt(1) - 97);
}

/**
 * The leading flag of a name and the text after it. A name with a lone white flag anywhere
 * counts as `fm` without changing its text.
 */
export function flagFromName(name: string): NameFlag {
  const trimmed = name.trim();
  // Regional indicators and the white flag lie outside the BMP: each takes two code units.
  const first = trimmed.codePointAt(0);
  const second = trimmed.codePointAt(2);
  if (isRegional(first) && isRegional(second)) {
    return {
      flag: trimmed.slice(0, 4),
      countryCode: String.fromCharCode(97 + first - REGIONAL_A, 97 + second - REGIONAL_A),
      rest: trimmed.slice(4).trim(),
    };
  }
  if (trimmed.includes(WHITE_FLAG_TEXT) && hasLoneWhiteFlag(Array.from(trimmed, (ch) => ch.codePointAt(0) ?? 0))) {
    return { flag: flagEmoji("fm"), countryCode: "fm", rest: trimmed };
  }
  return { rest: trimmed };
}

// Tried in order; the first match wins. `\b` is JavaScript's ASCII word boundary, so "DE1"
// does not match `\bde\b` while "Server at home" matches `\bat\b`.
const COUNTRY_PATTERNS: ReadonlyArray<readonly [string, RegExp]> = [
  ["de", /герман|germany|\bde\b/i],
  ["nl", /нидерл|голланд|netherlands|holland|\bnl\b/i],
  ["fi", /финлян|finland|\bfi\b/i],
  ["se", /швец|sweden|\bse\b/i],
  ["pl", /польш|poland|\bpl\b/i],
  ["lv", /латви|latvia|\blv\b/i],
  ["ee", /эстон|estonia|\bee\b/i],
  ["lt", /литв|lithuania|\blt\b/i],
  ["fr", /франц|france|\bfr\b/i],
  ["at", /австри|austria|\bat\b/i],
  ["ch", /швейц|switzerland|\bch\b/i],
  ["gb", /британ|англи|united kingdom|\buk\b|\bgb\b/i],
  ["us", /сша|америк|united states|\busa?\b/i],
  ["tr", /турц|turkey|türkiye|\btr\b/i],
  ["kz", /казах|kazakhstan|\bkz\b/i],
  ["ru", /росси|москв|russia|\bru\b/i],
  ["jp", /япон|japan|\bjp\b/i],
  ["sg", /сингап|singapore|\bsg\b/i],
  ["eu", /европ|europe|\beu\b/i],
];

/** Matches where any of the patterns matches: most names match none, and are told so in one pass. */
const ANY_COUNTRY = new RegExp(COUNTRY_PATTERNS.map(([, pattern]) => `(?:${pattern.source})`).join("|"), "i");

/** A country code guessed from words in a name without a flag. */
export function guessCountry(name: string): string | undefined {
  if (!ANY_COUNTRY.test(name)) return undefined;
  return COUNTRY_PATTERNS.find(([, pattern]) => pattern.test(name))?.[0];
}
