import { createCipheriv, createDecipheriv, createHash, randomBytes, type Cipher } from "node:crypto";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import net from "node:net";

// The two ends of the Telegram relay for the whole-client tests, speaking the real obfuscated
// transport: a plain TCP data centre on a loopback address that decrypts what the relay sends and
// echoes it, and a client that opens as Telegram Desktop does with the relay's secret.

interface Pair {
  first: Cipher;
  second: Cipher;
}

function derivePair(record: Buffer, secret?: Buffer): Pair {
  const reversed = Buffer.from(record.subarray(8, 56)).reverse();
  let k1 = record.subarray(8, 40);
  let k2 = reversed.subarray(0, 32);
  if (secret) {
    k1 = createHash("sha256").update(k1).update(secret).digest();
    k2 = createHash("sha256").update(k2).update(secret).digest();
  }
  return {
    first: createCipheriv("aes-256-ctr", k1, record.subarray(40, 56)),
    second: createCipheriv("aes-256-ctr", k2, reversed.subarray(32, 48)),
  };
}

const FORBIDDEN = ["16030102", "47455420", "48454144", "4f505449", "504f5354", "dddddddd", "eeeeeeee"];

function drawOpening(): Buffer {
  for (;;) {
    const d = randomBytes(64);
    if (d[0] === 0xef || d.readUInt32LE(4) === 0 || FORBIDDEN.includes(d.subarray(0, 4).toString("hex"))) continue;
    return d;
  }
}

export interface DataCentre {
  port: number;
  openings: { tag: number; dc: number }[];
  close(): Promise<void>;
}

// Echoes every byte back through its own pair of ciphers.
export async function startTcpDataCentre(host: string): Promise<DataCentre> {
  const openings: { tag: number; dc: number }[] = [];
  const sockets = new Set<net.Socket>();
  const server = net.createServer((socket) => {
    sockets.add(socket);
    socket.on("close", () => sockets.delete(socket));
    socket.on("error", () => socket.destroy());
    let head = Buffer.alloc(0);
    let pair: Pair | null = null;
    const echo = (bytes: Buffer) => {
      if (bytes.length > 0) socket.write(pair!.second.update(pair!.first.update(bytes)));
    };
    socket.on("data", (chunk: Buffer) => {
      if (pair) return echo(chunk);
      head = Buffer.concat([head, chunk]);
      if (head.length < 64) return;
      pair = derivePair(head.subarray(0, 64));
      const plain = pair.first.update(head.subarray(0, 64));
      openings.push({ tag: plain.readUInt8(56), dc: plain.readInt16LE(60) });
      echo(head.subarray(64));
    });
  });
  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, host, resolve);
  });
  const port = (server.address() as net.AddressInfo).port;
  return {
    port,
    openings,
    close: () =>
      new Promise<void>((resolve) => {
        for (const s of sockets) s.destroy();
        server.close(() => resolve());
      }),
  };
}

// The relay's secret, unsealed from the dev host's data folder (its key-file sealing: AES-256-GCM,
// blob = version ‖ 12-byte nonce ‖ ciphertext ‖ 16-byte tag, the version byte authenticated).
export function relaySecret(dataDir: string): Buffer {
  const key = readFileSync(join(dataDir, "sealing.key"));
  const blob = readFileSync(join(dataDir, "telegram.key"));
  const decipher = createDecipheriv("aes-256-gcm", key, blob.subarray(1, 13));
  decipher.setAAD(blob.subarray(0, 1));
  decipher.setAuthTag(blob.subarray(blob.length - 16));
  return Buffer.concat([decipher.update(blob.subarray(13, blob.length - 16)), decipher.final()]);
}

export interface RelayClient {
  // One abridged packet there; resolves with the decrypted bytes that came back.
  roundTrip(payload: Buffer): Promise<Buffer>;
  close(): void;
}

export async function connectRelayClient(port: number, secret: Buffer, dc = 2): Promise<RelayClient> {
  const socket = net.connect(port, "127.0.0.1");
  await new Promise<void>((resolve, reject) => {
    socket.once("connect", resolve);
    socket.once("error", reject);
  });
  socket.setNoDelay(true);
  const draw = drawOpening();
  const { first: enc, second: dec } = derivePair(draw, secret);
  const copy = Buffer.from(draw);
  copy.fill(0xef, 56, 60);
  copy.writeInt16LE(dc, 60);
  const sealed = enc.update(copy);
  socket.write(Buffer.concat([draw.subarray(0, 56), sealed.subarray(56)]));
  let received = Buffer.alloc(0);
  let waiter: (() => void) | null = null;
  socket.on("data", (chunk: Buffer) => {
    received = Buffer.concat([received, dec.update(chunk)]);
    waiter?.();
  });
  return {
    roundTrip: async (payload) => {
      const framed = Buffer.concat([Buffer.from([payload.length / 4]), payload]);
      socket.write(enc.update(framed));
      while (received.length < framed.length) await new Promise<void>((resolve) => (waiter = resolve));
      const got = received.subarray(0, framed.length);
      received = received.subarray(framed.length);
      return got;
    },
    close: () => socket.destroy(),
  };
}
