import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

// A minisign key made for one test run with Debian's minisign tool, and signatures in the form the
// release feed carries them (Base64 of the .minisig file, prehashed, the tool's default).

export interface Signer {
  // The updater's public key: Base64 of the public-key file.
  pubkey: string;
  sign(data: Buffer, trustedComment: string): string;
  dispose(): void;
}

export function makeSigner(): Signer {
  const dir = mkdtempSync(join(tmpdir(), "zelvik-e2e-minisign-"));
  const minisign = (...args: string[]) => execFileSync("minisign", args, { stdio: ["ignore", "ignore", "pipe"] });
  minisign("-G", "-W", "-p", join(dir, "key.pub"), "-s", join(dir, "key.sec"));
  let count = 0;
  return {
    pubkey: readFileSync(join(dir, "key.pub")).toString("base64"),
    sign(data, trustedComment) {
      const file = join(dir, `data-${count++}`);
      writeFileSync(file, data);
      minisign("-S", "-s", join(dir, "key.sec"), "-m", file, "-t", trustedComment);
      return readFileSync(`${file}.minisig`).toString("base64");
    },
    dispose: () => rmSync(dir, { recursive: true, force: true }),
  };
}
