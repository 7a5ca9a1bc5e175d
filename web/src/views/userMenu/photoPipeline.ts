// From a chosen file to a profile photo: the size and header checks come
// before any decoding, the decoder gets a type read from the bytes (never the
// file's own claim), and the crop is drawn and compressed on a canvas.
import {
  checkPhotoBytes,
  checkPhotoSize,
  compressPhoto,
  decodedSizeMatches,
  PHOTO_TEXTS,
  sourceSquare,
  type CropState,
  type EncodeAttempt,
  type SniffedImage,
} from "../../model/profile";

export interface DecodedPhoto {
  image: SniffedImage;
  bitmap: ImageBitmap;
}

export type PhotoOutcome = { ok: true; photo: DecodedPhoto } | { ok: false; message: string };

export type Decoder = (blob: Blob) => Promise<ImageBitmap>;

export async function readPhoto(file: Blob, decode: Decoder = (blob) => createImageBitmap(blob)): Promise<PhotoOutcome> {
  const sizeProblem = checkPhotoSize(file.size);
  if (sizeProblem) return { ok: false, message: sizeProblem };
  let bytes: Uint8Array<ArrayBuffer>;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch {
    return { ok: false, message: PHOTO_TEXTS.unreadable };
  }
  const checked = checkPhotoBytes(bytes);
  if (!checked.ok) return checked;
  let bitmap: ImageBitmap;
  try {
    bitmap = await decode(new Blob([bytes], { type: checked.image.mimeType }));
  } catch {
    return { ok: false, message: PHOTO_TEXTS.unreadable };
  }
  if (!decodedSizeMatches(checked.image, bitmap.width, bitmap.height)) {
    bitmap.close();
    return { ok: false, message: PHOTO_TEXTS.unverified };
  }
  return { ok: true, photo: { image: checked.image, bitmap } };
}

/** Draws the crop into a square canvas of the attempt's size and encodes it. */
function encodeCrop(bitmap: ImageBitmap, crop: CropState, attempt: EncodeAttempt): string | null {
  const canvas = document.createElement("canvas");
  canvas.width = attempt.size;
  canvas.height = attempt.size;
  const context = canvas.getContext("2d");
  if (!context) return null;
  if (attempt.whiteBackground) {
    context.fillStyle = "#ffffff";
    context.fillRect(0, 0, attempt.size, attempt.size);
  }
  const { sx, sy, side } = sourceSquare(bitmap.width, bitmap.height, crop);
  context.drawImage(bitmap, sx, sy, side, side, 0, 0, attempt.size, attempt.size);
  return canvas.toDataURL(attempt.type, attempt.quality);
}

export async function compressCrop(bitmap: ImageBitmap, crop: CropState): Promise<string> {
  let drew = false;
  const result = await compressPhoto(async (attempt) => {
    const encoded = encodeCrop(bitmap, crop, attempt);
    if (encoded !== null) drew = true;
    return encoded;
  });
  if (result === null) throw new Error(drew ? PHOTO_TEXTS.encode : PHOTO_TEXTS.prepare);
  return result;
}
