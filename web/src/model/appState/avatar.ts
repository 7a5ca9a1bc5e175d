// Checks a stored profile picture: a small, still JPEG, PNG or WebP image
// whose bytes really are the format its data URL declares.

const MAX_LENGTH = 240_000;
const MAX_SIDE = 512;
const PREFIX = /^data:image\/(jpeg|png|webp);base64,/;
const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const PNG_END = [0, 0, 0, 0, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82];

type Format = "jpeg" | "png" | "webp";
interface Picture {
  format: Format;
  width: number;
  height: number;
  animated: boolean;
}

const ascii = (b: Uint8Array, at: number, length: number) => String.fromCharCode(...b.subarray(at, at + length));
const be16 = (b: Uint8Array, at: number) => (b[at]! << 8) | b[at + 1]!;
const be32 = (b: Uint8Array, at: number) => be16(b, at) * 65536 + be16(b, at + 2);
const le16 = (b: Uint8Array, at: number) => b[at]! | (b[at + 1]! << 8);
const le24 = (b: Uint8Array, at: number) => le16(b, at) + b[at + 2]! * 65536;
const le32 = (b: Uint8Array, at: number) => le16(b, at) + le16(b, at + 2) * 65536;
const startsWith = (b: Uint8Array, bytes: number[], at = 0) => bytes.every((v, i) => b[at + i] === v);

function sniffPng(b: Uint8Array): Picture | undefined {
  if (b.length < 45 || !startsWith(b, PNG_SIGNATURE) || ascii(b, 12, 4) !== "IHDR") return undefined;
  if (!startsWith(b, PNG_END, b.length - PNG_END.length)) return undefined;
  let animated = false;
  for (let at = 8; at + 8 <= b.length; ) {
    const length = be32(b, at);
    if (ascii(b, at + 4, 4) === "acTL") animated = true;
    at += 12 + length;
  }
  return { format: "png", width: be32(b, 16), height: be32(b, 20), animated };
}

function sniffJpeg(b: Uint8Array): Picture | undefined {
  if (b.length < 4 || b[0] !== 0xff || b[1] !== 0xd8 || b[b.length - 2] !== 0xff || b[b.length - 1] !== 0xd9) return undefined;
  for (let at = 2; at + 9 < b.length; ) {
    if (b[at] !== 0xff) return undefined;
    const marker = b[at + 1]!;
    if (marker === 0xff) {
      at += 1;
      continue;
    }
    // Start-of-frame markers carry the size; C4, C8 and CC are not frames.
    if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc) {
      return { format: "jpeg", height: be16(b, at + 5), width: be16(b, at + 7), animated: false };
    }
    at += 2 + be16(b, at + 2);
  }
  return undefined;
}

function sniffWebp(b: Uint8Array): Picture | undefined {
  if (b.length < 30 || ascii(b, 0, 4) !== "RIFF" || ascii(b, 8, 4) !== "WEBP" || le32(b, 4) !== b.length - 8) return undefined;
  const chunk = ascii(b, 12, 4);
  if (chunk === "VP8X") {
    return { format: "webp", width: le24(b, 24) + 1, height: le24(b, 27) + 1, animated: (b[20]! & 0x02) !== 0 };
  }
  if (chunk === "VP8 ") return { format: "webp", width: le16(b, 26) & 0x3fff, height: le16(b, 28) & 0x3fff, animated: false };
  if (chunk === "VP8L") {
    const bits = le32(b, 21);
    return { format: "webp", width: (bits & 0x3fff) + 1, height: ((bits >>> 14) & 0x3fff) + 1, animated: false };
  }
  return undefined;
}

function decodeBase64(text: string): Uint8Array | undefined {
  if (text === "" || text.length % 4 !== 0 || !/^[A-Za-z0-9+/]*={0,2}$/.test(text)) return undefined;
  try {
    return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  } catch {
    return undefined;
  }
}

export function isAcceptableAvatar(value: unknown): value is string {
  if (typeof value !== "string" || value.length > MAX_LENGTH) return false;
  const match = PREFIX.exec(value);
  if (!match) return false;
  const bytes = decodeBase64(value.slice(match[0].length));
  if (!bytes) return false;
  const picture = sniffPng(bytes) ?? sniffJpeg(bytes) ?? sniffWebp(bytes);
  if (!picture || picture.format !== match[1] || picture.animated) return false;
  const fits = (n: number) => Number.isInteger(n) && n >= 1 && n <= MAX_SIDE;
  return fits(picture.width) && fits(picture.height);
}
