// The local profile: initials, the photo checks, the crop and its compression.
export { profileInitials, profileLabel, PROFILE_NAME_MAX } from "./initials";
export { sniffImage, type ImageFormat, type SniffedImage } from "./imageSniff";
export { checkPhotoBytes, checkPhotoSize, decodedSizeMatches, MAX_PHOTO_BYTES, PHOTO_TEXTS, PHOTO_TYPES, type PhotoCheck } from "./photoChecks";
export {
  ARROW_STEP, ARROW_STEP_SHIFT, AVATAR_MAX_CHARS, AVATAR_QUALITIES, AVATAR_SIZES, clampCrop, compressPhoto, CROP_VIEWPORT, drawnSize,
  encodeAttempts, fitsAttempt, sourceSquare, ZOOM_MAX, ZOOM_MIN, type CropState, type EncodeAttempt,
} from "./crop";
