// A post document as the body Zernio takes: one caption per network (its
// page, else the shared text), the chosen media by their public addresses,
// and the posting mode.
import { socialPlatform, type SocialPlatformId } from "../documents/socialPlatforms";
import type { SocialPost } from "../documents/types";
import type { MediaCandidate, MediaChoice } from "./media";
import { pagePlatform, splitPages } from "./pages";
import { closesFence, fenceOf, flattenInline, markdownToPlainText } from "./plainText";

export type PostMode = "draft" | "schedule" | "publishNow";

export interface CompiledPost {
  body: Record<string, unknown>;
  captions: Partial<Record<SocialPlatformId, string>>;
  sharedCaption: string;
  unmatchedPages: string[];
  pagePlatforms: SocialPlatformId[];
  /** Local media without an upload yet. */
  missingUploads: MediaCandidate[];
}

const YOUTUBE_TITLE_LIMIT = 100;

/** The text of the first heading outside code, flattened. */
export function firstHeading(markdown: string): string | undefined {
  let fence: { char: string; length: number } | null = null;
  for (const line of markdown.split(/\r?\n/)) {
    if (fence) {
      if (closesFence(line, fence)) fence = null;
      continue;
    }
    fence = fenceOf(line);
    if (fence) continue;
    const heading = /^ {0,3}#{1,6}[ \t]+(.*?)(?:[ \t]+#+)?[ \t]*$/.exec(line);
    const text = heading ? flattenInline(heading[1]!).trim() : "";
    if (text !== "") return text;
  }
  return undefined;
}

const withoutExtension = (fileName: string) => fileName.replace(/\.[^./]*$/, "");

export function compilePost(input: { body: string; fileName: string; record: SocialPost; media: MediaChoice; mode: PostMode }): CompiledPost {
  const { record, media, mode } = input;
  const split = splitPages(input.body);
  const pages = new Map<SocialPlatformId, { caption: string; heading?: string }>();
  const unmatchedPages: string[] = [];
  for (const page of split.pages) {
    const platform = pagePlatform(page.name);
    if (!platform) unmatchedPages.push(page.name);
    else if (!pages.has(platform)) pages.set(platform, { caption: markdownToPlainText(page.text), heading: firstHeading(page.text) });
  }
  const sharedCaption = markdownToPlainText(split.shared);

  const missingUploads: MediaCandidate[] = [];
  const addressOf = (candidate: MediaCandidate | undefined): string | undefined => {
    if (!candidate) return undefined;
    if (candidate.origin === "remote") return candidate.resource.url;
    const upload = record.media?.find((m) => m.resourceId === candidate.resource.id);
    if (!upload) missingUploads.push(candidate);
    return upload?.url;
  };
  const videoUrl = addressOf(media.video);
  const thumbnailUrl = addressOf(media.thumbnail);
  const imageUrls = media.images.map(addressOf);
  const mediaItems: Record<string, unknown>[] = media.video
    ? videoUrl
      ? [{ type: "video", url: videoUrl, ...(thumbnailUrl ? { thumbnail: thumbnailUrl } : {}) }]
      : []
    : imageUrls.filter((url): url is string => url !== undefined).map((url) => ({ type: "image", url }));

  const captions: Partial<Record<SocialPlatformId, string>> = {};
  let tiktokSettings: Record<string, unknown> | undefined;
  const platforms = record.targets.map((target) => {
    const platform = socialPlatform(target.platform);
    const page = pages.get(platform.id);
    captions[platform.id] = page ? page.caption : sharedCaption;
    const specific: Record<string, unknown> = {};
    if (platform.id === "youtube") {
      const heading = pages.has("youtube") ? page?.heading : firstHeading(split.shared);
      specific.title = Array.from(heading ?? withoutExtension(input.fileName)).slice(0, YOUTUBE_TITLE_LIMIT).join("");
    }
    if (videoUrl && thumbnailUrl) {
      if (platform.thumbnail === "instagramThumbnail") specific.instagramThumbnail = thumbnailUrl;
      else if (platform.thumbnail === "pinterestCover") specific.coverImageUrl = thumbnailUrl;
      else if (platform.thumbnail === "tiktokSettings") tiktokSettings = { video_cover_image_url: thumbnailUrl };
    }
    return {
      platform: platform.id,
      accountId: target.accountId,
      ...(page ? { customContent: page.caption } : {}),
      ...(Object.keys(specific).length > 0 ? { platformSpecificData: specific } : {}),
    };
  });

  const body: Record<string, unknown> = {};
  if (sharedCaption !== "") body.content = sharedCaption;
  body.mediaItems = mediaItems;
  body.platforms = platforms;
  if (tiktokSettings) body.tiktokSettings = tiktokSettings;
  if (mode === "draft") body.isDraft = true;
  else {
    body.isDraft = false;
    if (mode === "publishNow") body.publishNow = true;
    else {
      body.scheduledFor = record.scheduledFor;
      body.timezone = record.timezone;
    }
  }
  return { body, captions, sharedCaption, unmatchedPages, pagePlatforms: [...pages.keys()], missingUploads };
}
