// What stands in the way of a post, or deserves a look, before it is sent:
// each finding an error (the post cannot go) or a warning, in the words the
// composer shows.
import { socialPlatform, type SocialPlatform, type SocialPlatformId } from "../documents/socialPlatforms";
import type { SocialPost } from "../documents/types";
import { captionLength } from "./characterCount";
import type { CompiledPost, PostMode } from "./compile";
import type { MediaCandidate, MediaChoice } from "./media";
import { wallTimeInstant } from "./schedule";

export interface PostFinding {
  severity: "error" | "warning";
  message: string;
  platform?: SocialPlatformId;
}

export interface CheckInput {
  compiled: CompiledPost;
  media: MediaChoice;
  record: SocialPost;
  mode: PostMode;
  now: number;
  /** Limits that replace a network's own (X's while X Premium is on). */
  textLimits?: Partial<Record<SocialPlatformId, number>>;
  /** Byte sizes of local media by Resource id, when they are known. */
  sizes?: ReadonlyMap<string, number>;
}

const MiB = 1_048_576;
const GiB = 1_073_741_824;
const UPLOAD_REFRESH_MS = 6 * 86_400_000;
const CLOUD_STORAGE = ["drive.google.com", "docs.google.com", "dropbox.com", "onedrive.live.com", "1drv.ms", "icloud.com", "sharepoint.com", "box.com", "wetransfer.com"];

/** Sizes in MB, or GB from one GiB; one decimal below 10 unless whole. */
export function sizeText(bytes: number): string {
  const [value, unit] = bytes >= GiB ? [bytes / GiB, "GB"] : [bytes / MiB, "MB"];
  const rounded = Math.round(value * 10) / 10;
  return `${value < 10 && !Number.isInteger(rounded) ? rounded.toFixed(1) : Math.round(value)} ${unit}`;
}

const plural = (count: number, word: string) => `${count} ${word}${count === 1 ? "" : "s"}`;

function onCloudStorage(url: string): boolean {
  try {
    const host = new URL(url).hostname.toLowerCase();
    return CLOUD_STORAGE.some((domain) => host === domain || host.endsWith(`.${domain}`));
  } catch {
    return false;
  }
}

function sizeFindings(platform: SocialPlatform, media: MediaChoice, sizes: ReadonlyMap<string, number>): PostFinding[] {
  const L = platform.label;
  const findings: PostFinding[] = [];
  const check = (candidate: MediaCandidate | undefined, kind: "video" | "thumbnail" | "image") => {
    const bytes = candidate ? sizes.get(candidate.resource.id) : undefined;
    if (!candidate || bytes === undefined) return;
    const gif = kind === "image" && /\.gif$/i.test(candidate.resource.url.replace(/[?#].*$/, ""));
    const limit = kind === "video" ? platform.maxVideoBytes : kind === "thumbnail" ? platform.maxThumbnailBytes : gif ? (platform.maxGifBytes ?? platform.maxImageBytes) : platform.maxImageBytes;
    if (limit === undefined || bytes <= limit) return;
    const hard = kind === "video" ? platform.videoByteLimitHard === true : kind === "image" && platform.id === "facebook";
    const what = `${L}: ${candidate.resource.title} is ${sizeText(bytes)}; the ${kind} limit is ${sizeText(limit)}.`;
    if (hard) findings.push({ severity: "error", platform: platform.id, message: kind === "video" ? `${what} Replace it with a smaller file, or unselect ${L} to publish the rest.` : what });
    else findings.push({ severity: "warning", platform: platform.id, message: `${what} Reduce it to avoid compression or rejection.` });
  };
  check(media.video, "video");
  check(media.thumbnail, "thumbnail");
  for (const image of media.images) check(image, "image");
  return findings;
}

export function postChecks(input: CheckInput): PostFinding[] {
  const { compiled, media, record, mode } = input;
  const findings: PostFinding[] = [];
  const error = (message: string, platform?: SocialPlatformId) => findings.push({ severity: "error", message, ...(platform ? { platform } : {}) });
  const warning = (message: string, platform?: SocialPlatformId) => findings.push({ severity: "warning", message, ...(platform ? { platform } : {}) });

  if (record.targets.length === 0) error("Pick at least one account to post to.");
  if (media.unavailable.length === 1) error(`${media.unavailable[0]!.title} is a Needs sync Resource. Reconnect or remove it before posting.`);
  else if (media.unavailable.length > 1) error(`${media.unavailable.length} media Resources need sync. Reconnect or remove them before posting.`);

  const hasMedia = media.video !== undefined || media.images.length > 0;
  const platforms = [...new Set(record.targets.map((t) => t.platform))].map((p) => socialPlatform(p));
  for (const platform of platforms) {
    const L = platform.label;
    const caption = compiled.captions[platform.id] ?? "";
    const used = captionLength(caption, platform);
    const limit = input.textLimits?.[platform.id] ?? platform.textLimit;
    if (used > limit) error(`${L}: ${used} characters, ${limit} allowed.`, platform.id);
    else if (used >= limit * 0.9) warning(`${L}: ${used} of ${limit} characters.`, platform.id);
    if (caption.trim() === "" && !hasMedia) error(`${L}: nothing to post — the caption is empty and there is no media.`, platform.id);
    if (platform.requiresVideo && !media.video) error(`${L} needs a video. Add one to Resources.`, platform.id);
    else if (platform.requiresMedia && !hasMedia) error(`${L} needs an image or a video in Resources.`, platform.id);
    if (media.video && platform.maxVideos === 0) error(`${L} does not accept video.`, platform.id);
    if (media.images.length > platform.maxImages) error(`${L} accepts ${plural(platform.maxImages, "image")}, not ${media.images.length}.`, platform.id);
    if (media.video && media.thumbnail && platform.thumbnail === undefined) warning(platform.thumbnailNote ?? `${L} ignores custom thumbnails.`, platform.id);
    if (input.sizes) findings.push(...sizeFindings(platform, media, input.sizes));
    if (platform.id === "linkedin" && /(?:https?:\/\/|www\.)\S+/.test(caption)) warning("LinkedIn suppresses posts with a link in the caption. Put the link in the first comment instead.", platform.id);
  }

  for (const candidate of [media.video, media.thumbnail, ...media.images]) {
    if (candidate?.origin === "remote" && onCloudStorage(candidate.resource.url))
      error(`${candidate.resource.title} is a cloud-storage link. Instagram and Facebook fetch the URL and get an HTML page, not the file. Use a direct file, or a real CDN URL.`);
  }
  if (media.videoAmbiguous && media.video) warning(`More than one video in Resources — using ${media.video.resource.title}. Pin one to be sure.`);
  if (media.thumbnailAmbiguous && media.thumbnail) warning(`More than one image in Resources — using ${media.thumbnail.resource.title} as the thumbnail.`);
  for (const missing of compiled.missingUploads) warning(`${missing.resource.title} has not been uploaded yet.`);
  if (compiled.unmatchedPages.length > 0) {
    const names = compiled.unmatchedPages.map((name) => `"${name}"`).join(", ");
    warning(`Editor page${compiled.unmatchedPages.length === 1 ? "" : "s"} ${names} do not name a platform and will not be published.`);
  }
  if (mode === "schedule" && record.scheduledFor !== undefined) {
    const instant = wallTimeInstant(record.scheduledFor, record.timezone);
    if (instant === null) error(`"${record.scheduledFor}" is not a valid date and time.`);
    else if (instant <= input.now) error("Scheduled time must be in the future.");
  }
  if ((record.media ?? []).some((upload) => input.now - Date.parse(upload.uploadedAt) > UPLOAD_REFRESH_MS))
    warning("Uploaded media is close to Zernio's 7-day expiry and will be re-uploaded before publishing.");
  for (const platformId of compiled.pagePlatforms) {
    if (record.targets.some((t) => t.platform === platformId)) continue;
    const label = socialPlatform(platformId).label;
    warning(`There is a ${label} page in the editor, but no ${label} account is selected.`, platformId);
  }
  return findings;
}
