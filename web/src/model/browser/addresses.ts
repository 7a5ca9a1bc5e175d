// The browser's address rules: typed text to an address, what counts as a web
// page, which pages travel unencrypted, the site of a page and local media kinds.

export type MediaKind = "image" | "video";

const IMAGE_EXTENSIONS = ["png", "jpg", "jpeg", "gif", "webp", "avif", "bmp", "svg", "heic", "tif", "tiff"];
const VIDEO_EXTENSIONS = ["mp4", "m4v", "mov", "webm"];

const WEB_SCHEME = /^https?:\/\//i;
const IPV4 = "\\d{1,3}(?:\\.\\d{1,3}){3}";
const LABELS = "(?:[a-z0-9-]+\\.)+[a-z][a-z0-9-]{1,62}";
// Text that looks like a host, with an optional port and a path, query or fragment.
const HOST_LIKE = new RegExp(`^(localhost|${IPV4}|${LABELS})(?::\\d{1,5})?(?:[/?#].*)?$`, "i");
const PLAIN_HTTP_HOST = new RegExp(`^(?:localhost|${IPV4})$`, "i");

/** Where typed text that is no address is looked up. */
export const SEARCH_ADDRESS = "https://www.google.com/search";

function parsed(text: string): URL | null {
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

function searchFor(text: string): string {
  return `${SEARCH_ADDRESS}?q=${encodeURIComponent(text)}`;
}

/** The address typed text means, a web search for anything else, or null for empty text. */
export function normalizeTypedAddress(text: string): string | null {
  const typed = text.trim();
  if (typed === "") return null;
  if (WEB_SCHEME.test(typed)) {
    const url = parsed(typed);
    return url && url.hostname !== "" ? url.href : searchFor(typed);
  }
  const host = /\s/.test(typed) ? null : HOST_LIKE.exec(typed);
  if (!host) return searchFor(typed);
  const url = parsed(`${PLAIN_HTTP_HOST.test(host[1]!) ? "http" : "https"}://${typed}`);
  return url && url.hostname !== "" ? url.href : searchFor(typed);
}

function webUrl(address: string): URL | null {
  const url = parsed(address);
  return url && (url.protocol === "http:" || url.protocol === "https:") && url.hostname !== "" ? url : null;
}

/** An http or https address with a host. */
export function isWebAddress(address: string): boolean {
  return webUrl(address) !== null;
}

/** A page fetched without encryption from somewhere other than this computer. */
export function isInsecurePage(address: string): boolean {
  const url = webUrl(address);
  if (!url || url.protocol !== "http:") return false;
  const host = url.hostname.toLowerCase();
  return !(host === "localhost" || host.endsWith(".localhost") || host === "[::1]" || host.startsWith("127."));
}

/** The page's lower-case host without a leading "www.", for web pages only. */
export function siteOfPage(address: string): string | null {
  const url = webUrl(address);
  return url ? url.hostname.toLowerCase().replace(/^www\./, "") : null;
}

/** The address as the strip shows it at rest: no scheme, no leading "www.", no trailing "/". */
export function displayAddress(address: string): string {
  return address.replace(/^[a-z][a-z0-9+.-]*:\/\//i, "").replace(/^www\./i, "").replace(/\/$/, "");
}

/** Whether a local file shows in the browser as an image or a video, by its extension. */
export function mediaKindOf(path: string): MediaKind | null {
  const name = path.slice(path.lastIndexOf("/") + 1);
  const dot = name.lastIndexOf(".");
  if (dot <= 0) return null;
  const extension = name.slice(dot + 1).toLowerCase();
  if (IMAGE_EXTENSIONS.includes(extension)) return "image";
  return VIDEO_EXTENSIONS.includes(extension) ? "video" : null;
}
