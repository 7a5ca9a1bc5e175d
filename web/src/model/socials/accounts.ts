// Zernio's accounts and profiles as the page keeps them, and how they are named.
import { isSocialPlatformId, type SocialPlatformId } from "../documents/socialPlatforms";

export interface ZernioAccount {
  _id: string;
  platform: SocialPlatformId;
  username?: string;
  displayName?: string;
  name?: string;
  isActive?: boolean;
  needsReconnection?: boolean;
}

export interface ZernioProfile {
  _id: string;
  name?: string;
}

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);
const text = (value: unknown): string | undefined => (typeof value === "string" && value.trim() !== "" ? value : undefined);

function listOf(body: unknown, member: string): unknown[] | null {
  if (Array.isArray(body)) return body;
  if (isRecord(body) && Array.isArray(body[member])) return body[member] as unknown[];
  return null;
}

/** The accounts of a reply (the list or its `accounts`); accounts of networks the page cannot post to are left out. */
export function accountsOf(body: unknown): ZernioAccount[] | null {
  const list = listOf(body, "accounts");
  if (!list) return null;
  const accounts: ZernioAccount[] = [];
  for (const item of list) {
    if (!isRecord(item)) return null;
    const id = text(item._id);
    if (!id) return null;
    if (!isSocialPlatformId(item.platform)) continue;
    accounts.push({
      _id: id,
      platform: item.platform,
      ...(text(item.username) ? { username: item.username as string } : {}),
      ...(text(item.displayName) ? { displayName: item.displayName as string } : {}),
      ...(text(item.name) ? { name: item.name as string } : {}),
      ...(typeof item.isActive === "boolean" ? { isActive: item.isActive } : {}),
      ...(typeof item.needsReconnection === "boolean" ? { needsReconnection: item.needsReconnection } : {}),
    });
  }
  return accounts;
}

/** The profiles of a reply (the list or its `profiles`). */
export function profilesOf(body: unknown): ZernioProfile[] | null {
  const list = listOf(body, "profiles");
  if (!list) return null;
  const profiles: ZernioProfile[] = [];
  for (const item of list) {
    const id = isRecord(item) ? text(item._id) : undefined;
    if (!id) return null;
    const name = text((item as Record<string, unknown>).name);
    profiles.push(name ? { _id: id, name } : { _id: id });
  }
  return profiles;
}

export function accountLabel(account: ZernioAccount): string {
  if (account.username) return account.username.startsWith("@") ? account.username : `@${account.username}`;
  return account.displayName ?? account.name ?? account._id.slice(-6);
}

/** An account Zernio cannot post through until it is reconnected. */
export function needsReconnect(account: ZernioAccount): boolean {
  return account.isActive === false || account.needsReconnection === true;
}

export const profileLabel = (profile: ZernioProfile): string => profile.name ?? profile._id;
