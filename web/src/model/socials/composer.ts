// What the Socials composer shows of a post: its status words, which
// accounts are chosen or gone, and one length meter per network.
import { SOCIAL_PLATFORMS, socialPlatform, type SocialPlatformId } from "../documents/socialPlatforms";
import type { SocialPost, SocialStatus } from "../documents/types";
import { needsReconnect, profileLabel, type ZernioAccount, type ZernioProfile } from "./accounts";
import { captionLength, meterState, type MeterState } from "./characterCount";
import type { CompiledPost } from "./compile";

export const STATUS_LABELS: Record<SocialStatus, string> = {
  draft: "Draft",
  scheduled: "Scheduled",
  publishing: "Publishing",
  published: "Published",
  failed: "Failed",
  partial: "Partly published",
  cancelled: "Cancelled",
};

const LOCKED: readonly SocialStatus[] = ["publishing", "published", "partial"];
export const X_PREMIUM_LIMIT = 25_000;

export const isLockedPost = (record: SocialPost): boolean => LOCKED.includes(record.status);

/** Whether Zernio holds failed destinations of this post that it can retry. */
export const canRetryDestinations = (record: SocialPost): boolean => record.postId !== undefined && (record.status === "failed" || record.status === "partial");

export function lockedText(record: SocialPost): string {
  const text = `This post is ${STATUS_LABELS[record.status].toLowerCase()} and cannot be changed here.`;
  return canRetryDestinations(record) ? `${text} Retry only after checking the failed destinations.` : text;
}

export interface AccountGroup {
  platform: SocialPlatformId;
  label: string;
  accounts: { account: ZernioAccount; targeted: boolean; reconnect: boolean }[];
}

/** Accounts by network, in the networks' order; networks without accounts are left out. */
export function accountGroups(accounts: readonly ZernioAccount[], record: SocialPost): AccountGroup[] {
  const targeted = new Set(record.targets.map((t) => `${t.platform}:${t.accountId}`));
  return SOCIAL_PLATFORMS.map((platform) => ({
    platform: platform.id,
    label: platform.label,
    accounts: accounts
      .filter((a) => a.platform === platform.id)
      .map((account) => ({ account, targeted: targeted.has(`${account.platform}:${account._id}`), reconnect: needsReconnect(account) })),
  })).filter((group) => group.accounts.length > 0);
}

/** Targets whose account Zernio no longer lists. */
export function unavailableTargets(accounts: readonly ZernioAccount[], record: SocialPost): { platform: string; accountId: string }[] {
  const listed = new Set(accounts.map((a) => `${a.platform}:${a._id}`));
  return record.targets.filter((t) => !listed.has(`${t.platform}:${t.accountId}`));
}

export function unavailableText(count: number): string {
  return count === 1
    ? "1 selected account is unavailable or disconnected in this Zernio profile. Choose the matching profile or remove it."
    : `${count} selected accounts are unavailable or disconnected in this Zernio profile. Choose the matching profile or remove them.`;
}

export interface LengthMeter {
  platform: SocialPlatformId;
  label: string;
  used: number;
  limit: number;
  state: MeterState;
}

export function textLimits(xPremium: boolean): Partial<Record<SocialPlatformId, number>> {
  return xPremium ? { twitter: X_PREMIUM_LIMIT } : {};
}

export function lengthMeters(compiled: CompiledPost, record: SocialPost, xPremium: boolean): LengthMeter[] {
  const limits = textLimits(xPremium);
  return [...new Set(record.targets.map((t) => t.platform))].map((id) => {
    const platform = socialPlatform(id);
    const used = captionLength(compiled.captions[platform.id] ?? "", platform);
    const limit = limits[platform.id] ?? platform.textLimit;
    return { platform: platform.id, label: platform.label, used, limit, state: meterState(used, limit) };
  });
}

/** Toggling an account in or out of the post's targets. */
export function toggledTargets(record: SocialPost, account: ZernioAccount): { platform: string; accountId: string }[] {
  const key = `${account.platform}:${account._id}`;
  const rest = record.targets.filter((t) => `${t.platform}:${t.accountId}` !== key);
  return rest.length < record.targets.length ? rest : [...record.targets, { platform: account.platform, accountId: account._id }];
}

/** One link per network that reported a web address for its delivery, in the networks' order. */
export function deliveryLinks(record: SocialPost): { platform: string; label: string; url: string }[] {
  const urls = record.platformUrls ?? {};
  return SOCIAL_PLATFORMS.filter((platform) => typeof urls[platform.id] === "string" && /^https?:\/\//i.test(urls[platform.id]!)).map((platform) => ({
    platform: platform.id,
    label: platform.label,
    url: urls[platform.id]!,
  }));
}

const shortTime = (instant: number, zone?: string) => new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "2-digit", ...(zone ? { timeZone: zone } : {}) }).format(instant);
const mediumDate = (instant: number, zone?: string) => new Intl.DateTimeFormat(undefined, { dateStyle: "medium", ...(zone ? { timeZone: zone } : {}) }).format(instant);

/** "synced {local time}" and "Published {medium date, short time}", when the record knows them. */
export function statusTimes(record: SocialPost, zone?: string): { synced: string | null; published: string | null } {
  const synced = record.lastSyncedAt ? Date.parse(record.lastSyncedAt) : NaN;
  const published = record.publishedAt ? Date.parse(record.publishedAt) : NaN;
  return {
    synced: Number.isNaN(synced) ? null : `synced ${shortTime(synced, zone)}`,
    published: Number.isNaN(published) ? null : `Published ${mediumDate(published, zone)}, ${shortTime(published, zone)}`,
  };
}

/** The Zernio profile choices: "All profiles" (no profile), a saved one no longer listed, then every profile. */
export function profileOptions(profiles: readonly ZernioProfile[], selected: string | null): { value: string; label: string }[] {
  const listed = profiles.map((profile) => ({ value: profile._id, label: profileLabel(profile) }));
  const missing = selected !== null && !profiles.some((profile) => profile._id === selected) ? [{ value: selected, label: `${selected} (unavailable)` }] : [];
  return [{ value: "", label: "All profiles" }, ...missing, ...listed];
}
