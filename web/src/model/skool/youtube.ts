// YouTube links in a post: the video a Skool post embeds, found in the
// composer's choice, the Resources or the text.

export interface YouTubeLink {
  /** The address as written. */
  url: string;
  /** The address Skool is sent: with a bare `views` parameter, which it needs to embed the player. */
  postedUrl: string;
  videoId: string;
  thumbnail: string;
}

export const YOUTUBE_THUMBNAIL_ORIGIN = "https://i.ytimg.com";

const LINK =
  /https?:\/\/(?:(?:www|m)\.)?(?:youtube\.com\/(?:watch\?(?:[^\s#]*&)?v=|(?:shorts|embed|live)\/)|youtu\.be\/)([A-Za-z0-9_-]{11})\S*/i;

function postedUrl(url: string): string {
  const query = url.split("#", 1)[0]!.split("?")[1];
  if (query !== undefined && query.split("&").some((part) => part.split("=", 1)[0]!.toLowerCase() === "views")) return url;
  return `${url}${query !== undefined ? "&" : "?"}views`;
}

/** The first YouTube video link in `text`, or null. */
export function findYouTubeLink(text: string): YouTubeLink | null {
  const match = LINK.exec(text);
  if (!match) return null;
  const url = match[0];
  const videoId = match[1]!;
  return { url, postedUrl: postedUrl(url), videoId, thumbnail: videoThumbnail(videoId) };
}

/** The video id of an address typed into the composer: from `v=`, `youtu.be/` or `/shorts/`; null when there is none. */
export function typedVideoId(url: string): string | null {
  const match = /(?:[?&]v=|youtu\.be\/|\/shorts\/)([A-Za-z0-9_-]{6,32})(?![A-Za-z0-9_-])/i.exec(url.trim());
  return match ? match[1]! : null;
}

export const videoThumbnail = (videoId: string): string => `${YOUTUBE_THUMBNAIL_ORIGIN}/vi/${videoId}/hqdefault.jpg`;
