// The square crop of a profile photo: where the picture sits inside the
// 240-pixel viewport, and the ladder of sizes and encodings tried for it.

export const CROP_VIEWPORT = 240;
export const ZOOM_MIN = 1;
export const ZOOM_MAX = 3;
export const ARROW_STEP = 8;
export const ARROW_STEP_SHIFT = 24;

export interface CropState {
  zoom: number;
  x: number;
  y: number;
}

/** The picture's drawn size: it covers the square at zoom 1, and grows with the zoom. */
export function drawnSize(width: number, height: number, zoom: number): { width: number; height: number } {
  const scale = Math.max(CROP_VIEWPORT / width, CROP_VIEWPORT / height) * zoom;
  return { width: width * scale, height: height * scale };
}

/** Offsets (of the picture's centre from the square's centre) that keep the square covered. */
export function clampCrop(width: number, height: number, crop: CropState): CropState {
  const zoom = Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, crop.zoom));
  const drawn = drawnSize(width, height, zoom);
  const limitX = (drawn.width - CROP_VIEWPORT) / 2;
  const limitY = (drawn.height - CROP_VIEWPORT) / 2;
  const clamp = (v: number, limit: number) => Math.min(limit, Math.max(-limit, v));
  return { zoom, x: clamp(crop.x, limitX), y: clamp(crop.y, limitY) };
}

/** The part of the source picture the square shows, in source pixels. */
export function sourceSquare(width: number, height: number, crop: CropState): { sx: number; sy: number; side: number } {
  const drawn = drawnSize(width, height, crop.zoom);
  const scale = drawn.width / width;
  const left = (drawn.width - CROP_VIEWPORT) / 2 - crop.x;
  const top = (drawn.height - CROP_VIEWPORT) / 2 - crop.y;
  return { sx: left / scale, sy: top / scale, side: CROP_VIEWPORT / scale };
}

export const AVATAR_SIZES = [192, 160, 128, 112, 96, 80, 64, 48, 32, 24, 16] as const;
export const AVATAR_QUALITIES = [0.84, 0.7, 0.56, 0.42, 0.3, 0.2, 0.12] as const;
export const AVATAR_MAX_CHARS = 180_000;

export interface EncodeAttempt {
  size: number;
  type: "image/webp" | "image/png" | "image/jpeg";
  quality?: number;
  /** JPEG has no transparency: it is drawn on white. */
  whiteBackground: boolean;
}

/** Every attempt in order: per size, WebP at each quality, PNG, then JPEG on white at each quality. */
export function encodeAttempts(): EncodeAttempt[] {
  const attempts: EncodeAttempt[] = [];
  for (const size of AVATAR_SIZES) {
    for (const quality of AVATAR_QUALITIES) attempts.push({ size, type: "image/webp", quality, whiteBackground: false });
    attempts.push({ size, type: "image/png", whiteBackground: false });
    for (const quality of AVATAR_QUALITIES) attempts.push({ size, type: "image/jpeg", quality, whiteBackground: true });
  }
  return attempts;
}

/** An encoder may answer another type (an engine without WebP gives PNG): only a data URL of the asked type fits. */
export function fitsAttempt(dataUrl: string, attempt: EncodeAttempt): boolean {
  return dataUrl.startsWith(`data:${attempt.type};base64,`) && dataUrl.length <= AVATAR_MAX_CHARS;
}

/** Runs the ladder with an encoder; the first fitting result, or null. */
export async function compressPhoto(encode: (attempt: EncodeAttempt) => Promise<string | null>): Promise<string | null> {
  for (const attempt of encodeAttempts()) {
    const dataUrl = await encode(attempt);
    if (dataUrl !== null && fitsAttempt(dataUrl, attempt)) return dataUrl;
  }
  return null;
}
