// Uploading a post's local media to Zernio: which uploads are still good,
// and one upload turned into the entry the post record keeps.
import type { MediaCandidate } from "../../model/socials/media";
import type { SocialMedia } from "../../model/documents/types";
import type { SocialsTransport, UploadProgress } from "../../platform/native/socialsClient";

/** Zernio keeps uploads for 7 days; one older than this is sent again before it is used. */
export const REUPLOAD_AFTER_MS = 6 * 24 * 3_600_000;

export type MediaPort = Pick<SocialsTransport, "fingerprintMedia" | "uploadMedia">;

/** Whether `upload` still stands for the file as it is now: same content and not close to expiry. */
export function uploadIsFresh(upload: SocialMedia | undefined, fingerprint: string, now: number): boolean {
  return upload !== undefined && upload.fingerprint === fingerprint && now - Date.parse(upload.uploadedAt) <= REUPLOAD_AFTER_MS;
}

/** Uploads one local medium and gives the record's entry for it. */
export async function uploadCandidate(
  media: MediaPort,
  candidate: MediaCandidate,
  uploadId: string,
  now: () => number,
  onProgress: (percent: number) => void,
): Promise<SocialMedia> {
  const progress = ({ bytesSent, bytesTotal }: UploadProgress) => onProgress(bytesTotal > 0 ? Math.floor((bytesSent / bytesTotal) * 100) : 100);
  const uploaded = await media.uploadMedia(candidate.resource.url, uploadId, progress);
  return { resourceId: candidate.resource.id, fingerprint: uploaded.fingerprint, url: uploaded.publicUrl, uploadedAt: new Date(now()).toISOString(), bytes: uploaded.bytes };
}

/** The record's uploads with `entry` in place of any earlier upload of the same Resource. */
export const withUpload = (uploads: readonly SocialMedia[] | undefined, entry: SocialMedia): SocialMedia[] => [...(uploads ?? []).filter((m) => m.resourceId !== entry.resourceId), entry];

/** The chosen media of a choice, video first. */
export const chosenMedia = (choice: { video?: MediaCandidate; thumbnail?: MediaCandidate; images: MediaCandidate[] }): MediaCandidate[] =>
  [choice.video, choice.thumbnail, ...choice.images].filter((c): c is MediaCandidate => c !== undefined);
