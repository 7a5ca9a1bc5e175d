// Small real pictures for the header checks: PNGs written chunk by chunk with
// their checksums (an animated one carries the animation control chunk), and
// the headers of JPEG and the three WebP flavours.
import { deflateSync } from "node:zlib";

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes: Uint8Array): number {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff]! ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type: string, data: Uint8Array): Uint8Array {
  const out = new Uint8Array(12 + data.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, data.length);
  out.set(Buffer.from(type, "ascii"), 4);
  out.set(data, 8);
  view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
  return out;
}

const concat = (...parts: Uint8Array[]) => Uint8Array.from(Buffer.concat(parts));

/** A grey PNG of the given size; `animated` adds an acTL chunk before the pixels. */
export function png(width: number, height: number, animated = false): Uint8Array {
  const header = new Uint8Array(13);
  const view = new DataView(header.buffer);
  view.setUint32(0, width);
  view.setUint32(4, height);
  header.set([8, 0, 0, 0, 0], 8); // 8-bit greyscale
  const rows = Math.min(height, 4);
  const pixels = deflateSync(Buffer.alloc(rows * (Math.min(width, 4) + 1), 0x80));
  const parts = [Uint8Array.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", header)];
  if (animated) parts.push(chunk("acTL", Uint8Array.from([0, 0, 0, 2, 0, 0, 0, 0])));
  parts.push(chunk("IDAT", pixels), chunk("IEND", new Uint8Array()));
  return concat(...parts);
}

/** A JPEG's markers up to its frame header; `fill` puts fill bytes before the frame marker. */
export function jpeg(width: number, height: number, options: { fill?: boolean; scanFirst?: boolean } = {}): Uint8Array {
  const app0 = [0xff, 0xe0, 0x00, 0x10, ...Buffer.from("JFIF\0"), 1, 1, 0, 0, 1, 0, 1, 0, 0];
  const sof = [0xff, 0xc0, 0x00, 0x11, 8, height >> 8, height & 0xff, width >> 8, width & 0xff, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1];
  const sos = [0xff, 0xda, 0x00, 0x08, 1, 1, 0, 0, 0x3f, 0];
  const body = options.scanFirst ? [...sos, ...sof] : [...(options.fill ? [0xff, 0xff] : []), ...sof, ...sos];
  return Uint8Array.from([0xff, 0xd8, ...app0, ...body, 0xff, 0xd9]);
}

function riff(payload: number[]): Uint8Array {
  const size = 4 + payload.length;
  return Uint8Array.from([...Buffer.from("RIFF"), size & 0xff, (size >> 8) & 0xff, 0, 0, ...Buffer.from("WEBP"), ...payload]);
}
const le24 = (n: number) => [n & 0xff, (n >> 8) & 0xff, (n >> 16) & 0xff];

export function webpExtended(width: number, height: number, animated: boolean): Uint8Array {
  return riff([...Buffer.from("VP8X"), 10, 0, 0, 0, animated ? 0x02 : 0, 0, 0, 0, ...le24(width - 1), ...le24(height - 1), 0, 0]);
}

export function webpLossless(width: number, height: number): Uint8Array {
  const bits = (width - 1) | ((height - 1) << 14);
  return riff([...Buffer.from("VP8L"), 5, 0, 0, 0, 0x2f, bits & 0xff, (bits >>> 8) & 0xff, (bits >>> 16) & 0xff, (bits >>> 24) & 0xff, 0, 0, 0]);
}

export function webpLossy(width: number, height: number): Uint8Array {
  return riff([...Buffer.from("VP8 "), 10, 0, 0, 0, 0, 0, 0, 0x9d, 0x01, 0x2a, width & 0xff, width >> 8, height & 0xff, height >> 8, 0, 0]);
}
