// What the workspace's inspector shows of one record: a row per network and
// account, the distinct errors, and what happened to the post, newest first.
import { socialPlatformName, findSocialPlatform } from "../../documents/socialPlatforms";
import type { SocialStatus } from "../../documents/types";
import { accountLabel, needsReconnect, type ZernioAccount } from "../accounts";
import { wallTimeInstant } from "../schedule";
import { deliveryTone, WORKSPACE_STATUS_LABELS, type CalendarItem, type LocalEntry, type WorkspaceRecord } from "./records";
import { sanitiseServiceText, sanitiseStatus } from "./sanitise";

export interface DeliveryRow {
  key: string;
  network: string;
  account: string;
  status: string;
  tone: SocialStatus;
  error?: string;
  link?: string;
}

const isWebLink = (url: string | undefined): url is string => !!url && /^https?:\/\/[^/\s]+/i.test(url);

function accountText(accounts: readonly ZernioAccount[], platform: string, id: string | undefined): string {
  const account = accounts.find((a) => a._id === id && findSocialPlatform(a.platform)?.id === platform);
  if (!account) return id ? id.slice(-6) : "";
  const label = accountLabel(account);
  const name = account.displayName ?? account.name;
  return name && name !== label ? `${name} (${label})` : label;
}

export function deliveryRows(record: WorkspaceRecord, accounts: readonly ZernioAccount[]): DeliveryRow[] {
  const rows = new Map<string, DeliveryRow>();
  const status = WORKSPACE_STATUS_LABELS[record.status];
  for (const target of record.local?.targets ?? []) {
    const network = findSocialPlatform(target.platform)?.id;
    if (!network) continue;
    const account = accounts.find((a) => a._id === target.accountId);
    const error = account && needsReconnect(account) ? "Account needs reconnection." : undefined;
    rows.set(`${network}:${target.accountId}`, { key: `${network}:${target.accountId}`, network, account: accountText(accounts, network, target.accountId), status, tone: deliveryTone(status, error, record.status), ...(error ? { error } : {}) });
  }
  for (const result of record.remote?.platforms ?? []) {
    const network = result.platform ? findSocialPlatform(result.platform)?.id : undefined;
    if (!network) continue;
    const existing = [...rows.values()].find((row) => row.network === network && (!result.accountId || row.key === `${network}:${result.accountId}`));
    const key = existing?.key ?? `${network}:${result.accountId ?? ""}`;
    const text = result.status ? sanitiseStatus(result.status) : (existing?.status ?? status);
    const error = result.error ? sanitiseServiceText(result.error) : existing?.error;
    const link = [result.platformPostUrl, result.url].find(isWebLink) ?? existing?.link;
    rows.set(key, { key, network, account: existing?.account ?? accountText(accounts, network, result.accountId), status: text, tone: deliveryTone(text, error, record.status), ...(error ? { error } : {}), ...(link ? { link } : {}) });
  }
  // The file's own links fill rows that have none.
  for (const row of rows.values()) if (!row.link && isWebLink(record.links[row.network])) row.link = record.links[row.network];
  return [...rows.values()];
}

export const deliveryNetworkName = (row: DeliveryRow) => socialPlatformName(row.network);

export function distinctErrors(record: WorkspaceRecord, rows: readonly DeliveryRow[]): string[] {
  const all = [record.error, record.local?.error, ...rows.map((row) => row.error)].filter((e): e is string => !!e).map((e) => sanitiseServiceText(e));
  return [...new Set(all)];
}

export interface ActivityEntry {
  title: string;
  detail: string;
  at: number;
}

export function activityOf(record: WorkspaceRecord, rows: readonly DeliveryRow[], scheduleText: string): ActivityEntry[] {
  const entries: ActivityEntry[] = [];
  const add = (title: string, detail: string, at: string | undefined) => {
    const time = at ? Date.parse(at) : NaN;
    if (!Number.isNaN(time)) entries.push({ title, detail, at: time });
  };
  add("Local state reconciled", "Status and delivery links were refreshed from Zernio.", record.local?.lastSyncedAt);
  add("Created in Zernio", "", record.remote?.createdAt);
  add("Calendar schedule", scheduleText, record.startIso);
  add("Published", "", record.remote?.publishedAt ?? record.local?.publishedAt);
  if (record.remote?.status) add("Remote post updated", `Current status: ${sanitiseStatus(record.remote.status)}`, record.remote.updatedAt);
  const deliveredAt = record.remote?.updatedAt ?? record.local?.lastSyncedAt;
  for (const row of rows) add(`${deliveryNetworkName(row)} delivery`, row.error ?? `${row.account} · ${row.status}`, deliveredAt);
  return entries.sort((a, b) => b.at - a.at);
}

/** When a file's post sits on the calendar: when it went out for a delivered post, else its schedule. */
function startOf(record: LocalEntry["record"], zone: string): number | null {
  const delivered = record.status === "published" || record.status === "partial";
  const published = delivered && record.publishedAt ? Date.parse(record.publishedAt) : NaN;
  if (!Number.isNaN(published)) return published;
  return record.scheduledFor ? wallTimeInstant(record.scheduledFor.slice(0, 16), record.timezone ?? zone) : null;
}

/** The files with a post that have a time, as the calendar places them; a post sent at once sits at its publication. */
export function calendarItemsOf(entries: readonly LocalEntry[], zone: string): CalendarItem[] {
  const items: CalendarItem[] = [];
  for (const { filePath, title, record } of entries) {
    const start = startOf(record, zone);
    if (start === null) continue;
    items.push({
      key: filePath, filePath, ...(record.postId ? { postId: record.postId } : {}), title, status: record.status,
      networks: [...new Set(record.targets.map((t) => findSocialPlatform(t.platform)?.id).filter((n): n is NonNullable<typeof n> => n !== undefined))],
      ...(record.scheduledFor ? { scheduledFor: record.scheduledFor } : {}), timezone: record.timezone ?? zone, startIso: new Date(start).toISOString(),
    });
  }
  return items;
}
