// The accounts a new post starts with: its Folder's choice when the Folder
// makes one (an empty list means none), else the saved default accounts,
// else every account Zernio can post through. Choices are kept only while
// their account can still be posted to.
import type { FolderRecord, SocialTarget } from "../appState/types";
import { needsReconnect, type ZernioAccount } from "./accounts";

const folderDir = (folder: FolderRecord) => (folder.folderPath ?? "").replace(/\/+$/, "");

/** The Folder whose folder holds the document, else the Folder that lists it. */
export function folderOfDocument(folders: readonly FolderRecord[], path: string): FolderRecord | null {
  return folders.find((folder) => folderDir(folder) !== "" && path.startsWith(`${folderDir(folder)}/`)) ?? folders.find((folder) => folder.filePaths.includes(path)) ?? null;
}

export function selectableTargets(accounts: readonly ZernioAccount[]): SocialTarget[] {
  return accounts.filter((account) => !needsReconnect(account)).map((account) => ({ platform: account.platform, accountId: account._id }));
}

export function defaultTargetsFor(folder: FolderRecord | null, saved: readonly SocialTarget[] | null, accounts: readonly ZernioAccount[]): SocialTarget[] {
  const selectable = selectableTargets(accounts);
  const keep = (chosen: readonly SocialTarget[]) => selectable.filter((target) => chosen.some((c) => c.platform === target.platform && c.accountId === target.accountId));
  if (folder && Object.hasOwn(folder, "socialsDefaultTargets")) return keep(folder.socialsDefaultTargets ?? []);
  if (saved && saved.length > 0) return keep(saved);
  return selectable;
}
