// The social platforms every social feature shares, with their posting limits.

export type SocialPlatformId =
  | "twitter" | "instagram" | "facebook" | "linkedin" | "tiktok" | "youtube" | "pinterest" | "reddit"
  | "bluesky" | "threads" | "googlebusiness" | "telegram" | "snapchat" | "whatsapp" | "discord";

export interface SocialPlatform {
  id: SocialPlatformId;
  label: string;
  aliases: readonly string[];
  textLimit: number;
  requiresMedia: boolean;
  requiresVideo: boolean;
  maxImages: number;
  maxVideos: number;
  maxImageBytes?: number;
  maxGifBytes?: number;
  maxVideoBytes?: number;
  videoByteLimitHard?: true;
  thumbnail?: string;
  maxThumbnailBytes?: number;
  allowsMixedMedia: boolean;
  urlWeight?: number;
  emojiWeight?: number;
  thumbnailNote?: string;
}

const MiB = 1_048_576;
const GiB = 1_073_741_824;

type Row = [SocialPlatformId, string, string[], number, boolean, boolean, number, number, number | null, number | null, string | null, number | null, boolean];
// id, label, aliases, textLimit, requiresMedia, requiresVideo, maxImages, maxVideos, maxImageBytes, maxVideoBytes, thumbnail, maxThumbnailBytes, allowsMixedMedia
const ROWS: Row[] = [
  ["twitter", "X", ["x", "twitter", "tweet"], 280, false, false, 4, 1, 5 * MiB, 512 * MiB, null, null, false],
  ["instagram", "Instagram", ["ig", "insta"], 2_200, true, false, 10, 1, 8 * MiB, 300 * MiB, "instagramThumbnail", 8 * MiB, true],
  ["facebook", "Facebook", ["fb", "meta"], 63_206, false, false, 10, 1, 4 * MiB, 4 * GiB, "mediaItem", 4 * MiB, true],
  ["linkedin", "LinkedIn", ["li"], 3_000, false, false, 20, 1, 8 * MiB, 5 * GiB, "mediaItem", 8 * MiB, false],
  ["tiktok", "TikTok", ["tt"], 2_200, true, false, 35, 1, 20 * MiB, 4 * GiB, "tiktokSettings", 20 * MiB, false],
  ["youtube", "YouTube", ["yt", "shorts"], 5_000, true, true, 0, 1, null, 256 * GiB, "mediaItem", 2 * MiB, false],
  ["pinterest", "Pinterest", ["pin"], 500, true, false, 1, 1, 32 * MiB, 2 * GiB, "pinterestCover", 32 * MiB, false],
  ["reddit", "Reddit", [], 40_000, false, false, 20, 1, 20 * MiB, null, null, null, false],
  ["bluesky", "Bluesky", ["bsky"], 300, false, false, 4, 1, 1 * MiB, 50 * MiB, null, null, false],
  ["threads", "Threads", [], 500, false, false, 20, 1, 8 * MiB, 1 * GiB, null, null, true],
  ["googlebusiness", "Google Business", ["gbp", "google", "googlebusinessprofile"], 1_500, false, false, 1, 0, 5 * MiB, null, null, null, false],
  ["telegram", "Telegram", ["tg"], 4_096, false, false, 10, 10, 10 * MiB, 50 * MiB, null, null, true],
  ["snapchat", "Snapchat", ["snap"], 250, true, false, 1, 1, 20 * MiB, 500 * MiB, null, null, false],
  ["whatsapp", "WhatsApp", ["wa"], 4_096, false, false, 1, 1, 5 * MiB, 16 * MiB, null, null, false],
  ["discord", "Discord", [], 2_000, false, false, 10, 10, 25 * MiB, 25 * MiB, null, null, true],
];

const EXTRAS: Partial<Record<SocialPlatformId, Partial<SocialPlatform>>> = {
  twitter: { maxGifBytes: 15 * MiB, videoByteLimitHard: true, urlWeight: 23, emojiWeight: 2, thumbnailNote: "X generates its own poster frame — the thumbnail is ignored." },
  instagram: { videoByteLimitHard: true, thumbnailNote: "Used for Reels only. 1080×1920 JPEG or PNG." },
  facebook: { thumbnailNote: "Sent as the video or Reel cover. Use a JPG or PNG." },
  linkedin: { thumbnailNote: "Sent as the video cover. Use a JPG or PNG." },
  tiktok: { thumbnailNote: "Sent as the video cover. JPG, PNG, or WebP up to 20 MB." },
  youtube: { thumbnailNote: "Regular videos only — Shorts always use a frame from the video. Max 2 MB." },
  reddit: { thumbnailNote: "Reddit derives the poster from the video — the thumbnail is ignored." },
  bluesky: { thumbnailNote: "Bluesky derives the poster from the video — the thumbnail is ignored." },
  threads: { thumbnailNote: "Threads derives the poster from the video — the thumbnail is ignored." },
};

export const SOCIAL_PLATFORMS: readonly SocialPlatform[] = ROWS.map(
  ([id, label, aliases, textLimit, requiresMedia, requiresVideo, maxImages, maxVideos, maxImageBytes, maxVideoBytes, thumbnail, maxThumbnailBytes, allowsMixedMedia]) => ({
    id, label, aliases, textLimit, requiresMedia, requiresVideo, maxImages, maxVideos,
    ...(maxImageBytes !== null ? { maxImageBytes } : {}),
    ...(maxVideoBytes !== null ? { maxVideoBytes } : {}),
    ...(thumbnail !== null ? { thumbnail } : {}),
    ...(maxThumbnailBytes !== null ? { maxThumbnailBytes } : {}),
    allowsMixedMedia,
    ...EXTRAS[id],
  }),
);

export const SOCIAL_PLATFORM_IDS: readonly SocialPlatformId[] = SOCIAL_PLATFORMS.map((p) => p.id);

const squash = (text: string) => text.toLowerCase().replace(/[^a-z0-9]/g, "");
const LOOKUP = new Map<string, SocialPlatform>();
for (const platform of SOCIAL_PLATFORMS) {
  for (const name of [platform.id, platform.label, ...platform.aliases]) if (!LOOKUP.has(squash(name))) LOOKUP.set(squash(name), platform);
}

/** The platform named by its id, label or an alias; undefined when none. */
export function findSocialPlatform(name: string): SocialPlatform | undefined {
  return LOOKUP.get(squash(name));
}

export function socialPlatform(name: string): SocialPlatform {
  const platform = findSocialPlatform(name);
  if (!platform) throw new Error(`Unknown social platform: ${name}`);
  return platform;
}

export function socialPlatformName(id: string): string {
  return findSocialPlatform(id)?.label ?? id;
}

export function isSocialPlatformId(value: unknown): value is SocialPlatformId {
  return typeof value === "string" && (SOCIAL_PLATFORM_IDS as readonly string[]).includes(value);
}

/** Links in post text: http(s):// or www. followed by non-blank characters. */
export function findPostLinks(text: string): string[] {
  return text.match(/(?:https?:\/\/|www\.)\S+/g) ?? [];
}
