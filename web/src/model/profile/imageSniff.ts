// What a chosen picture file is, read from its header alone before anything
// decodes it: the format, the size it declares and whether it moves.

export type ImageFormat = "png" | "jpeg" | "webp";

export interface SniffedImage {
  format: ImageFormat;
  mimeType: string;
  width: number;
  height: number;
  animated: boolean;
}

const MIME: Record<ImageFormat, string> = { png: "image/png", jpeg: "image/jpeg", webp: "image/webp" };
const PNG_SIGNATURE = [137, 80, 78, 71, 13, 10, 26, 10];
const JPEG_FRAMES = new Set([0xc0, 0xc1, 0xc2, 0xc3, 0xc5, 0xc6, 0xc7, 0xc9, 0xca, 0xcb, 0xcd, 0xce, 0xcf]);

const ascii = (b: Uint8Array, at: number, n: number) => String.fromCharCode(...b.subarray(at, at + n));
const be16 = (b: Uint8Array, at: number) => b[at]! * 256 + b[at + 1]!;
const be32 = (b: Uint8Array, at: number) => be16(b, at) * 65536 + be16(b, at + 2);
const le16 = (b: Uint8Array, at: number) => b[at]! + b[at + 1]! * 256;
const le24 = (b: Uint8Array, at: number) => le16(b, at) + b[at + 2]! * 65536;

const image = (format: ImageFormat, width: number, height: number, animated = false): SniffedImage => ({ format, mimeType: MIME[format], width, height, animated });

function sniffPng(b: Uint8Array): SniffedImage | null {
  if (b.length < 33 || !PNG_SIGNATURE.every((v, i) => b[i] === v)) return null;
  if (be32(b, 8) !== 13 || ascii(b, 12, 4) !== "IHDR") return null;
  let animated = false;
  // Chunks: length, type, data, checksum; an animation control chunk marks an animated PNG.
  for (let at = 8; at + 8 <= b.length; at += 12 + be32(b, at)) {
    const type = ascii(b, at + 4, 4);
    if (type === "acTL") animated = true;
    if (type === "IEND") break;
  }
  return image("png", be32(b, 16), be32(b, 20), animated);
}

function sniffJpeg(b: Uint8Array): SniffedImage | null {
  if (b.length < 10 || b[0] !== 0xff || b[1] !== 0xd8) return null;
  let at = 2;
  while (at < b.length) {
    if (b[at] !== 0xff) return null;
    while (at < b.length && b[at] === 0xff) at += 1;
    const marker = b[at];
    if (marker === undefined) return null;
    at += 1;
    if (marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue;
    if (marker === 0xd9 || marker === 0xda) return null;
    if (at + 2 > b.length) return null;
    const length = be16(b, at);
    if (JPEG_FRAMES.has(marker)) {
      if (length < 7 || at + 7 > b.length) return null;
      return image("jpeg", be16(b, at + 5), be16(b, at + 3));
    }
    at += length;
  }
  return null;
}

function sniffWebp(b: Uint8Array): SniffedImage | null {
  if (b.length < 25 || ascii(b, 0, 4) !== "RIFF" || ascii(b, 8, 4) !== "WEBP") return null;
  const chunk = ascii(b, 12, 4);
  if (chunk === "VP8X" && b.length >= 30) return image("webp", 1 + le24(b, 24), 1 + le24(b, 27), (b[20]! & 0x02) !== 0);
  if (chunk === "VP8L" && b[20] === 0x2f) {
    const width = 1 + b[21]! + (b[22]! & 0x3f) * 256;
    const height = 1 + (b[22]! >> 6) + b[23]! * 4 + (b[24]! & 0x0f) * 1024;
    return image("webp", width, height);
  }
  if (chunk === "VP8 " && b.length >= 30 && b[23] === 0x9d && b[24] === 0x01 && b[25] === 0x2a) {
    return image("webp", le16(b, 26) & 0x3fff, le16(b, 28) & 0x3fff);
  }
  return null;
}

export function sniffImage(bytes: Uint8Array): SniffedImage | null {
  return sniffPng(bytes) ?? sniffJpeg(bytes) ?? sniffWebp(bytes);
}
