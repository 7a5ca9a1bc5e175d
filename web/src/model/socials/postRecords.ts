// Zernio's post records as the page reads them, and whether a post Zernio
// holds is the one a request body would have made.

export class SocialsCreateUnconfirmedError extends Error {
  override name = "SocialsCreateUnconfirmedError";
  constructor() {
    super("Zernio did not confirm whether this post was created. It may already be live. Retry Post now promptly with this file unchanged so Velmar can attempt recovery, and check Zernio before editing or starting another copy.");
  }
}

export class SocialsRecoveryMismatchError extends Error {
  override name = "SocialsRecoveryMismatchError";
  constructor() {
    super("Zernio returned a different post for this saved request. Velmar did not attach or resubmit it. Check Zernio before trying again.");
  }
}

export type ZernioPost = Record<string, unknown> & { _id: string };

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);
const hasId = (value: unknown): value is ZernioPost => isRecord(value) && typeof value._id === "string" && value._id !== "";

export const POST_ID = /^[0-9a-fA-F]{24}$/;

/** The post of a reply: the reply itself, or its `post` or `existingPost`, whichever has an id. */
export function postOfReply(body: unknown): ZernioPost | null {
  if (hasId(body)) return body;
  if (!isRecord(body)) return null;
  if (hasId(body.post)) return body.post;
  if (hasId(body.existingPost)) return body.existingPost;
  return null;
}

const accountOf = (value: unknown): string => (typeof value === "string" ? value : isRecord(value) && typeof value._id === "string" ? value._id : "");

function entries(list: unknown): Map<string, Record<string, unknown>> {
  const found = new Map<string, Record<string, unknown>>();
  for (const item of Array.isArray(list) ? list : []) {
    if (isRecord(item)) found.set(`${String(item.platform)}:${accountOf(item.accountId)}`, item);
  }
  return found;
}

function mediaList(list: unknown): string {
  return JSON.stringify((Array.isArray(list) ? list : []).map((item) => (isRecord(item) ? [item.type, item.url, item.thumbnail ?? null, item.altText ?? null] : null)));
}

export function postMatches(post: Record<string, unknown>, body: Record<string, unknown>, expectedId?: string): boolean {
  if (expectedId !== undefined && post._id !== expectedId) return false;
  if ((post.content ?? "") !== (body.content ?? "")) return false;
  const held = entries(post.platforms);
  const wanted = entries(body.platforms);
  if (held.size !== wanted.size || [...wanted.keys()].some((key) => !held.has(key))) return false;
  for (const [key, entry] of wanted) if (entry.customContent !== undefined && held.get(key)!.customContent !== entry.customContent) return false;
  const mediaRequired = Array.isArray(body.mediaItems) && body.mediaItems.length > 0;
  if ((post.mediaItems !== undefined || mediaRequired) && mediaList(post.mediaItems) !== mediaList(body.mediaItems)) return false;
  return true;
}

export class SocialsActionInputChangedError extends Error {
  override name = "SocialsActionInputChangedError";
  constructor() {
    super("This file changed while the Socials action was running. Velmar did not link the result to the changed file. Check Zernio before trying again.");
  }
}

/** Each network's address of the published post. */
export function platformUrlsOf(post: Record<string, unknown>): Record<string, string> {
  const urls: Record<string, string> = {};
  for (const list of [post.platformResults, post.platforms]) {
    for (const entry of Array.isArray(list) ? list : []) {
      if (!isRecord(entry) || typeof entry.platform !== "string") continue;
      const url = [entry.platformPostUrl, entry.url].find((u): u is string => typeof u === "string" && u !== "");
      if (url && !(entry.platform in urls)) urls[entry.platform] = url;
    }
  }
  const first = Array.isArray(post.platforms) && isRecord(post.platforms[0]) ? post.platforms[0].platform : undefined;
  if (typeof first === "string" && !(first in urls) && typeof post.platformPostUrl === "string" && post.platformPostUrl !== "") urls[first] = post.platformPostUrl;
  return urls;
}
