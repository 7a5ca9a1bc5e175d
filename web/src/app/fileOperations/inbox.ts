// The Inbox entries of the menus: adding documents (as links, waking
// snoozed ones) and removing them (links dropped, documents lying in the
// Inbox folder moved out to the library folder).
import type { HistoryEntry } from "../../stores/history";
import { addToInbox as addedToInbox, liesInTray } from "../../model/trays";
import { groupMoveEntry, type FileMove } from "./trays";

type Settings = Record<string, unknown>;

export interface InboxDeps {
  settings(): Settings;
  updateSettings(patch: Settings): void;
  record(entry: HistoryEntry, message: string): void;
  moveToFolder(path: string, folder: string): Promise<string | null>;
  newId(): string;
  now(): number;
}

const texts = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : []);
const libraryOf = (settings: Settings) => (typeof settings.homeFolder === "string" ? settings.homeFolder : "");

export function addToInbox(deps: InboxDeps, paths: readonly string[]): void {
  const settings = deps.settings();
  const library = libraryOf(settings);
  if (library === "") return;
  const { patch, linked } = addedToInbox(settings, library, paths, deps.now());
  if (Object.keys(patch).length === 0) return;
  deps.updateSettings(patch);
  if (patch.inboxSnoozes !== undefined) {
    const woken = paths.length - linked;
    deps.record({ type: "inboxSnoozes", snapshot: settings.inboxSnoozes ?? {}, next: patch.inboxSnoozes }, woken > 1 ? `Unsnoozed ${woken} files` : "Unsnoozed");
  }
  if (linked > 0) {
    deps.record({ type: "inboxLinks", snapshot: texts(settings.inboxLinks), next: patch.inboxLinks }, linked > 1 ? `Added ${linked} files to Inbox` : "Added to Inbox");
  }
}

export async function removeFromInbox(deps: InboxDeps, paths: readonly string[]): Promise<void> {
  const settings = deps.settings();
  const library = libraryOf(settings);
  const links = texts(settings.inboxLinks);
  const kept = links.filter((path) => !paths.includes(path));
  if (kept.length !== links.length) {
    deps.updateSettings({ inboxLinks: kept });
    deps.record({ type: "inboxLinks", snapshot: links, next: kept }, "Removed from Inbox");
  }
  if (library === "") return;
  // A document lying in the Inbox folder leaves it for the library folder itself, undoably.
  const before = deps.settings();
  const moves: FileMove[] = [];
  for (const path of paths) {
    if (links.includes(path) || !liesInTray(path, library, "Inbox")) continue;
    const to = await deps.moveToFolder(path, library);
    if (to !== null) moves.push({ from: path, to });
  }
  if (moves.length > 0) deps.record(groupMoveEntry(before, deps.newId(), moves), "Removed from Inbox");
}
