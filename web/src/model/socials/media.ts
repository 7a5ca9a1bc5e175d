// Which of a document's Resources a post carries: the video and its
// thumbnail, or else every image.
import type { Resource, SocialPost } from "../documents/types";

const VIDEO = new Set(["mp4", "mov", "m4v", "webm", "avi"]);
const IMAGE = new Set(["jpg", "jpeg", "png", "webp", "gif"]);

export interface MediaCandidate {
  resource: Resource;
  kind: "video" | "image";
  origin: "local" | "remote";
}

export interface MediaChoice {
  video?: MediaCandidate;
  thumbnail?: MediaCandidate;
  /** Images sent as images: all of them without a video, none with one. */
  images: MediaCandidate[];
  videos: MediaCandidate[];
  allImages: MediaCandidate[];
  /** Ghost Resources with a media address: they cannot be sent until found again. */
  unavailable: Resource[];
  videoAmbiguous: boolean;
  thumbnailAmbiguous: boolean;
}

function mediaKind(resource: Resource): MediaCandidate | null {
  const remote = resource.type === "website" && /^https?:\/\//i.test(resource.url);
  if (!remote && resource.type !== "file") return null;
  const address = remote ? resource.url.replace(/[?#].*$/, "") : resource.url;
  const extension = /\.([A-Za-z0-9]+)$/.exec(address)?.[1]?.toLowerCase() ?? "";
  const kind = VIDEO.has(extension) ? "video" : IMAGE.has(extension) ? "image" : null;
  return kind ? { resource, kind, origin: remote ? "remote" : "local" } : null;
}

export function chooseMedia(resources: readonly Resource[], record: Pick<SocialPost, "videoResourceId" | "thumbnailResourceId">): MediaChoice {
  const videos: MediaCandidate[] = [];
  const allImages: MediaCandidate[] = [];
  const unavailable: Resource[] = [];
  for (const resource of resources) {
    if (resource.deleted) continue;
    const candidate = mediaKind(resource);
    if (!candidate) continue;
    if (resource.ghost) unavailable.push(resource);
    else (candidate.kind === "video" ? videos : allImages).push(candidate);
  }
  const chosen = (list: MediaCandidate[], id: string | undefined) => list.find((c) => c.resource.id === id);
  const video = chosen(videos, record.videoResourceId) ?? videos[0];
  const thumbnail = video ? (chosen(allImages, record.thumbnailResourceId) ?? allImages[0]) : undefined;
  return {
    ...(video ? { video } : {}),
    ...(thumbnail ? { thumbnail } : {}),
    images: video ? [] : allImages,
    videos,
    allImages,
    unavailable,
    videoAmbiguous: !chosen(videos, record.videoResourceId) && videos.length > 1,
    thumbnailAmbiguous: video !== undefined && !chosen(allImages, record.thumbnailResourceId) && allImages.length > 1,
  };
}
