// Shrinks a Canvas image until it fits a byte budget: the largest scale
// first, the best quality first within each scale, WebP where the browser
// can write it, else PNG for images with transparency and JPEG for the rest.
export interface CompressedImage {
  mediaType: "image/webp" | "image/jpeg" | "image/png";
  dataBase64: string;
}

/** A decoded image that can be drawn at a size and encoded. */
export interface ImageSurface {
  width: number;
  height: number;
  hasTransparency(): boolean;
  /** The image drawn at this size, encoded as a data URL (of whatever type the browser produced). */
  encode(width: number, height: number, type: string, quality: number): Promise<string>;
}

export type ImageDecoder = (dataUrl: string) => Promise<ImageSurface>;

const LONG_SIDE = 1920;
const SCALES = [1, 0.75, 0.5, 0.35, 0.25, 0.15, 0.1];
const QUALITIES = [0.85, 0.65, 0.45];
const DATA_URL = /^data:(image\/(?:webp|jpeg|png));base64,([A-Za-z0-9+/]*={0,2})$/;

export const decodedBytes = (base64: string) => (base64.length * 3) / 4 - (base64.endsWith("==") ? 2 : base64.endsWith("=") ? 1 : 0);

export async function compressCanvasImage(dataUrl: string, byteLimit: number, decode: ImageDecoder = browserImageDecoder): Promise<CompressedImage> {
  const image = await decode(dataUrl);
  if (!(image.width > 0) || !(image.height > 0)) throw new Error("A Canvas image could not be read.");
  let fallback: "image/png" | "image/jpeg" | null = null;
  for (const scale of SCALES) {
    const factor = Math.min(1, (LONG_SIDE * scale) / Math.max(image.width, image.height));
    const width = Math.max(1, Math.round(image.width * factor));
    const height = Math.max(1, Math.round(image.height * factor));
    for (const quality of QUALITIES) {
      const wanted = fallback ?? "image/webp";
      const match = DATA_URL.exec(await image.encode(width, height, wanted, quality));
      const produced = match?.[1];
      if (wanted === "image/webp" && produced !== "image/webp") {
        // This browser cannot write WebP: from now on PNG keeps transparency, JPEG the rest.
        fallback = image.hasTransparency() ? "image/png" : "image/jpeg";
        const again = DATA_URL.exec(await image.encode(width, height, fallback, quality));
        if (again?.[1] !== fallback) throw new Error("This browser cannot prepare Canvas images for sharing.");
        if (decodedBytes(again[2]!) <= byteLimit) return { mediaType: fallback, dataBase64: again[2]! };
        if (fallback === "image/png") break;
        continue;
      }
      if (produced !== wanted) throw new Error("This browser cannot prepare Canvas images for sharing.");
      if (decodedBytes(match![2]!) <= byteLimit) return { mediaType: wanted, dataBase64: match![2]! };
      // Quality does not change a PNG: a smaller scale is the only way down.
      if (wanted === "image/png") break;
    }
  }
  throw new Error("This Canvas cannot fit the 512 KiB image sharing limit. Use fewer images.");
}

export async function browserImageDecoder(dataUrl: string): Promise<ImageSurface> {
  const element = new Image();
  element.src = dataUrl;
  try {
    await element.decode();
  } catch {
    throw new Error("A Canvas image could not be read.");
  }
  const surface = (width: number, height: number) => {
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d");
    if (context === null) throw new Error("Canvas image compression is unavailable.");
    context.drawImage(element, 0, 0, width, height);
    return { canvas, context };
  };
  return {
    width: element.naturalWidth,
    height: element.naturalHeight,
    hasTransparency() {
      const { context } = surface(element.naturalWidth, element.naturalHeight);
      const pixels = context.getImageData(0, 0, element.naturalWidth, element.naturalHeight).data;
      for (let at = 3; at < pixels.length; at += 4) if (pixels[at]! < 255) return true;
      return false;
    },
    async encode(width, height, type, quality) {
      return surface(width, height).canvas.toDataURL(type, quality);
    },
  };
}
