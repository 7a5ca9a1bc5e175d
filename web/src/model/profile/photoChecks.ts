// The checks a chosen profile photo passes before anything decodes or draws it.
import { sniffImage, type SniffedImage } from "./imageSniff";

export const PHOTO_TYPES = ["image/jpeg", "image/png", "image/webp"] as const;
export const MAX_PHOTO_BYTES = 64 * 1024 * 1024;
export const MAX_PHOTO_SIDE = 16384;
export const MAX_PHOTO_PIXELS = 64_000_000;

export const PHOTO_TEXTS = {
  unreadable: "Velmar couldn't read that image.",
  tooLarge: "That image is too large to process safely (64 MB maximum).",
  notImage: "Choose a valid JPEG, PNG, or WebP image.",
  animated: "Choose a still image; animated images aren't supported.",
  dimensions: "That image has dimensions that are too large to process safely.",
  unverified: "Velmar couldn't verify that image.",
  prepare: "Velmar couldn't prepare that image.",
  encode: "Velmar couldn't encode that image.",
} as const;

export type PhotoCheck = { ok: true; image: SniffedImage } | { ok: false; message: string };

/** The file's size, then its header; the bytes are read only after the size passed. */
export function checkPhotoSize(size: number): string | null {
  if (size === 0) return PHOTO_TEXTS.unreadable;
  if (size > MAX_PHOTO_BYTES) return PHOTO_TEXTS.tooLarge;
  return null;
}

const wholeSide = (n: number) => Number.isInteger(n) && n >= 1 && n <= MAX_PHOTO_SIDE;

export function checkPhotoBytes(bytes: Uint8Array): PhotoCheck {
  const image = sniffImage(bytes);
  if (!image) return { ok: false, message: PHOTO_TEXTS.notImage };
  if (image.animated) return { ok: false, message: PHOTO_TEXTS.animated };
  if (!wholeSide(image.width) || !wholeSide(image.height) || image.width * image.height > MAX_PHOTO_PIXELS) {
    return { ok: false, message: PHOTO_TEXTS.dimensions };
  }
  return { ok: true, image };
}

/** The decoded picture must have the size its header declared (a JPEG may be turned a quarter). */
export function decodedSizeMatches(image: SniffedImage, width: number, height: number): boolean {
  if (width === image.width && height === image.height) return true;
  return image.format === "jpeg" && width === image.height && height === image.width;
}
