// The social post record of a document, read defensively.
import { isSocialPlatformId } from "./socialPlatforms";
import { SOCIAL_STATUSES, type SocialCreateAttempt, type SocialMedia, type SocialPost, type SocialStatus } from "./types";

type Json = Record<string, unknown>;
const isObject = (v: unknown): v is Json => typeof v === "object" && v !== null && !Array.isArray(v);
const trimmed = (v: unknown) => (typeof v === "string" && v.trim() !== "" ? v.trim() : undefined);
const isDateText = (v: unknown): v is string => typeof v === "string" && !Number.isNaN(Date.parse(v));

export const SOCIAL_KEYS = [
  "status", "targets", "scheduledFor", "timezone", "postId", "requestId", "videoResourceId", "thumbnailResourceId", "lastSyncedAt",
  "error", "recoveryCheckedAt", "publishedAt", "requestPrepared", "mediaPendingSync", "createAttempt", "createAttemptInvalid", "media",
  "platformUrls",
] as const;

const TEXT_KEYS = ["scheduledFor", "timezone", "postId", "requestId", "videoResourceId", "thumbnailResourceId", "lastSyncedAt", "error"] as const;

function createAttempt(v: unknown): SocialCreateAttempt | undefined {
  if (!isObject(v)) return undefined;
  const requestId = trimmed(v.requestId);
  if (!requestId || typeof v.payloadSha256 !== "string" || !/^[0-9a-fA-F]{64}$/.test(v.payloadSha256) || !isDateText(v.attemptedAt)) return undefined;
  if (v.mode !== "draft" && v.mode !== "schedule" && v.mode !== "publishNow") return undefined;
  return { requestId, payloadSha256: v.payloadSha256, attemptedAt: v.attemptedAt, mode: v.mode };
}

export function normalizeSocial(value: Json): SocialPost {
  const post: SocialPost = {
    status: SOCIAL_STATUSES.includes(value.status as SocialStatus) ? (value.status as SocialStatus) : "draft",
    targets: [],
  };
  const seen = new Set<string>();
  for (const t of Array.isArray(value.targets) ? value.targets : []) {
    if (!isObject(t) || typeof t.platform !== "string") continue;
    const platform = t.platform.toLowerCase();
    const accountId = trimmed(t.accountId);
    if (!isSocialPlatformId(platform) || !accountId || seen.has(`${platform}\0${accountId}`)) continue;
    seen.add(`${platform}\0${accountId}`);
    post.targets.push({ platform, accountId });
  }
  for (const key of TEXT_KEYS) {
    const text = trimmed(value[key]);
    if (text !== undefined) post[key] = text;
  }
  for (const key of ["recoveryCheckedAt", "publishedAt"] as const) if (isDateText(value[key])) post[key] = value[key] as string;
  if (value.requestPrepared === true) post.requestPrepared = true;
  if (value.mediaPendingSync === true) post.mediaPendingSync = true;
  const attempt = createAttempt(value.createAttempt);
  if (attempt) post.createAttempt = attempt;
  if (value.createAttemptInvalid === true || (value.createAttempt !== undefined && !attempt)) post.createAttemptInvalid = true;
  const media: SocialMedia[] = [];
  for (const m of Array.isArray(value.media) ? value.media : []) {
    if (!isObject(m)) continue;
    const resourceId = trimmed(m.resourceId);
    const url = trimmed(m.url);
    if (!resourceId || !url) continue;
    media.push({
      resourceId,
      url,
      fingerprint: typeof m.fingerprint === "string" ? m.fingerprint : "",
      uploadedAt: typeof m.uploadedAt === "string" ? m.uploadedAt : new Date(0).toISOString(),
      ...(typeof m.bytes === "number" && Number.isFinite(m.bytes) ? { bytes: m.bytes } : {}),
    });
  }
  if (media.length > 0) post.media = media;
  const urls: Record<string, string> = {};
  for (const [platform, url] of Object.entries(isObject(value.platformUrls) ? value.platformUrls : {})) {
    const id = platform.toLowerCase();
    const address = trimmed(url);
    if (isSocialPlatformId(id) && address) urls[id] = address;
  }
  if (Object.keys(urls).length > 0) post.platformUrls = urls;
  return post;
}

