import { base64, vless } from "../../logic/subscription/__fixtures__/bodies";
import { HOST } from "./scriptedNative";

// Subscription answers for store tests.
export const SUB_URL = `https://${HOST}/abcdef123`;

export function linksAnswer(names: string[], headers: Record<string, string> = {}) {
  const body = base64(names.map((n, i) => vless(n, `s${i}.example.com`)).join("\n"));
  return { value: { status: 200, headers, body } };
}

export const answer = (status: number, body = "", headers: Record<string, string> = {}) => ({
  value: { status, headers, body },
});
