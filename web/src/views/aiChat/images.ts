// Images attached to a chat message: each file is checked, drawn at most
// 2048 px on its longer side, encoded as PNG small enough for the agents,
// and imported into the owner document's Canvas images.
export const MAX_ATTACHED_IMAGES = 4;
export const IMAGE_TYPES = ["image/png", "image/jpeg", "image/webp", "image/gif"];
export const MAX_IMAGE_FILE_BYTES = 32 * 1024 * 1024;
export const MAX_IMAGE_PIXELS = 64_000_000;
export const MAX_SIDE_PX = 2048;
/** 4 × ⌊4,194,304 / 3⌋: the Base64 length of the largest PNG an agent takes. */
export const MAX_BASE64_CHARS = 4 * Math.floor(4_194_304 / 3);
const SHRINK = 0.75;
const ATTEMPTS = 8;
const MAX_NAME = 200;

export const IMAGE_TEXTS = {
  type: "Choose a PNG, JPEG, WebP or GIF image.",
  size: "Choose an image smaller than 32 MiB.",
  decode: "This image could not be opened.",
  pixels: "This image is too large to open safely.",
  prepare: "This image could not be prepared.",
  noSurface: "Image preparation is unavailable.",
  tooMany: "Attach up to four images per message.",
  failed: "Images could not be attached.",
} as const;

export interface PreparedImage {
  name: string;
  /** Base64 of the PNG, without a data: prefix. */
  data: string;
}

/** What drawing needs of the page; tests give a fake. */
export interface ImageSurface {
  decode(file: Blob): Promise<{ width: number; height: number; source: CanvasImageSource; close(): void }>;
  /** Base64 PNG of the source drawn at width × height; null without a drawing surface. */
  encode(source: CanvasImageSource, width: number, height: number): Promise<string | null>;
}

/** The size an image is drawn at: its longer side at most 2048 px, scaled by `scale`. */
export function drawnSize(width: number, height: number, scale = 1): { width: number; height: number } {
  const fit = Math.min(1, MAX_SIDE_PX / Math.max(width, height)) * scale;
  return { width: Math.max(1, Math.round(width * fit)), height: Math.max(1, Math.round(height * fit)) };
}

export const imageName = (file: { name?: string }) => (file.name && file.name.trim() !== "" ? file.name : "Pasted image").slice(0, MAX_NAME);

export async function prepareImage(file: File, surface: ImageSurface): Promise<PreparedImage> {
  if (!IMAGE_TYPES.includes(file.type)) throw new Error(IMAGE_TEXTS.type);
  if (file.size < 1 || file.size > MAX_IMAGE_FILE_BYTES) throw new Error(IMAGE_TEXTS.size);
  let image: Awaited<ReturnType<ImageSurface["decode"]>>;
  try {
    image = await surface.decode(file);
  } catch {
    throw new Error(IMAGE_TEXTS.decode);
  }
  try {
    if (image.width * image.height > MAX_IMAGE_PIXELS) throw new Error(IMAGE_TEXTS.pixels);
    let scale = 1;
    for (let attempt = 0; attempt < ATTEMPTS; attempt += 1, scale *= SHRINK) {
      const size = drawnSize(image.width, image.height, scale);
      const data = await surface.encode(image.source, size.width, size.height);
      if (data === null) throw new Error(IMAGE_TEXTS.noSurface);
      if (data.length <= MAX_BASE64_CHARS) return { name: imageName(file), data };
    }
    throw new Error(IMAGE_TEXTS.prepare);
  } finally {
    image.close();
  }
}

/** The page's own surface: the browser's decoder and a canvas. */
export const pageSurface: ImageSurface = {
  async decode(file) {
    const bitmap = await createImageBitmap(file);
    return { width: bitmap.width, height: bitmap.height, source: bitmap, close: () => bitmap.close() };
  },
  async encode(source, width, height) {
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d");
    if (!context) return null;
    context.drawImage(source, 0, 0, width, height);
    const url = canvas.toDataURL("image/png");
    return url.startsWith("data:image/png;base64,") ? url.slice("data:image/png;base64,".length) : null;
  },
};
