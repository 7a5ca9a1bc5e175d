// The Inbox and the Backlog trays: what the Inbox lists, in the saved order,
// and the edits of adding, snoozing and waking documents. The Inbox is the
// Markdown documents lying in the library's Inbox folder plus documents
// elsewhere linked into it; snoozed ones wait apart until their time.
import { joinPath, parentPath } from "../../platform/paths";
import { BACKLOG_FOLDER, INBOX_FOLDER, trayLists, type Group, type Project } from "../projectLayout";
import type { FileTreeNode } from "../appState";

type Record_ = Record<string, unknown>;
export type Tray = "Inbox" | "Backlog";

const MARKDOWN = /\.(md|markdown)$/i;
const texts = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : []);
const list = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);
export const snoozesOf = (record: Record_): Record<string, number> =>
  Object.fromEntries(Object.entries((record.inboxSnoozes ?? {}) as Record<string, unknown>).filter((e): e is [string, number] => typeof e[1] === "number"));

/** The tray's folder, directly in the library folder. */
export function trayFolder(library: string, tray: Tray): string {
  return joinPath(library, tray === "Inbox" ? INBOX_FOLDER : BACKLOG_FOLDER);
}

export interface InboxList {
  awake: string[];
  /** Snoozed documents, the earliest waking first. */
  snoozed: { path: string; until: number }[];
}

function listsOf(record: Record_, library: string, now: number) {
  return trayLists(
    {
      fileTree: list<FileTreeNode>(record.fileTree),
      rootPath: library,
      groups: list<Group>(record.fileGroups),
      projects: list<Project>(record.projects),
      inboxLinks: texts(record.inboxLinks),
      inboxOrder: texts(record.inboxOrder),
      backlogOrder: texts(record.backlogOrder),
      inboxSnoozes: snoozesOf(record),
    },
    now,
  );
}

/** The Inbox in its saved order, split into awake and snoozed documents. */
export function inboxList(record: Record_, library: string, now: number): InboxList {
  const { inbox, snoozed } = listsOf(record, library, now);
  return { awake: inbox, snoozed };
}

/** The documents a tray shows, in its order: the awake Inbox, or the Backlog. */
export function trayPaths(record: Record_, library: string, tray: Tray, now: number): string[] {
  const lists = listsOf(record, library, now);
  return tray === "Inbox" ? lists.inbox : lists.backlog;
}

/** Whether the document lies in the tray's folder itself. */
export function liesInTray(path: string, library: string, tray: Tray): boolean {
  return parentPath(path) === trayFolder(library, tray);
}

/** `paths` first in the Inbox order (in their own order), the rest after. */
function toFront(order: readonly string[], paths: readonly string[]): string[] {
  return [...paths, ...order.filter((path) => !paths.includes(path))];
}

/**
 * Adds documents to the Inbox: snoozed ones wake, Markdown documents neither
 * awake in it nor linked yet become links. Only the changed keys, and how
 * many were linked.
 */
export function addToInbox(record: Record_, library: string, paths: readonly string[], now: number): { patch: Record_; linked: number } {
  const snoozes = snoozesOf(record);
  const { awake } = inboxList(record, library, now);
  const links = texts(record.inboxLinks);
  const patch: Record_ = {};
  const waking = paths.filter((path) => (snoozes[path] ?? 0) > now);
  if (waking.length > 0) {
    patch.inboxSnoozes = Object.fromEntries(Object.entries(snoozes).filter(([path]) => !waking.includes(path)));
    patch.inboxOrder = toFront(texts(record.inboxOrder), waking);
  }
  const added = paths.filter((path) => MARKDOWN.test(path) && !awake.includes(path) && !links.includes(path) && !waking.includes(path));
  if (added.length > 0) patch.inboxLinks = [...links, ...added];
  return { patch, linked: added.length };
}

/** Snoozes documents until `until`, or wakes them (none): woken ones go to the front of the Inbox. */
export function snooze(record: Record_, paths: readonly string[], until: number | null): Record_ {
  const snoozes = snoozesOf(record);
  if (until === null) {
    return {
      inboxSnoozes: Object.fromEntries(Object.entries(snoozes).filter(([path]) => !paths.includes(path))),
      inboxOrder: toFront(texts(record.inboxOrder), paths),
    };
  }
  return { inboxSnoozes: { ...snoozes, ...Object.fromEntries(paths.map((path) => [path, until])) } };
}

/**
 * Snoozes whose time has passed end, their documents first in the Inbox
 * (earliest first); `next` is when the next snooze ends, if any.
 */
export function wakeSnoozes(record: Record_, now: number): { patch: Record_ | null; next: number | null } {
  const snoozes = snoozesOf(record);
  const due = Object.entries(snoozes).filter(([, until]) => until <= now).sort((a, b) => a[1] - b[1]).map(([path]) => path);
  const later = Object.values(snoozes).filter((until) => until > now);
  const next = later.length > 0 ? Math.min(...later) : null;
  if (due.length === 0) return { patch: null, next };
  return {
    patch: {
      inboxSnoozes: Object.fromEntries(Object.entries(snoozes).filter(([path]) => !due.includes(path))),
      inboxOrder: toFront(texts(record.inboxOrder), due),
    },
    next,
  };
}

/** A snooze's toast: "Snoozed until …", "Snoozed 2 files until …", "Unsnoozed", "Unsnoozed 2 files". */
export function snoozeToast(count: number, when: string | null): string {
  const files = count > 1 ? ` ${count} files` : "";
  return when === null ? `Unsnoozed${files}` : `Snoozed${files} until ${when}`;
}

/** Whether `path` may go to a tray: a Markdown document inside the library. */
export function mayGoToTray(path: string, library: string): boolean {
  return MARKDOWN.test(path) && library !== "" && path.startsWith(`${library}/`);
}

/**
 * The Folders, Projects and linked boards without `paths`: a document moved
 * into a tray belongs to none of them any more. Only the changed keys.
 */
export function leaveCollections(record: Record_, paths: readonly string[]): Record_ {
  const patch: Record_ = {};
  const without = (value: unknown) => {
    const kept = texts(value).filter((path) => !paths.includes(path));
    return Array.isArray(value) && kept.length !== value.length ? kept : value;
  };
  const change = (key: string, each: (entry: Record_) => Record_) => {
    const entries = list<Record_>(record[key]);
    let changed = false;
    const next = entries.map((entry) => {
      const out = typeof entry === "object" && entry !== null ? each(entry) : entry;
      if (out !== entry) changed = true;
      return out;
    });
    if (changed) patch[key] = next;
  };
  const field = (entry: Record_, key: string, value: unknown) => (value === entry[key] ? entry : { ...entry, [key]: value });
  change("fileGroups", (group) => field(group, "filePaths", without(group.filePaths)));
  change("projects", (project) => {
    const flat = field(project, "filePaths", without(project.filePaths));
    const links = project.links as Record_ | undefined;
    if (typeof links !== "object" || links === null) return flat;
    const linked = field(links, "filePaths", without(links.filePaths));
    return linked === links ? flat : { ...flat, links: linked };
  });
  change("boards", (board) => {
    if (typeof board.groupId !== "string" && typeof board.projectId !== "string") return board;
    const columns = list<Record_>(board.columns);
    let changed = false;
    const next = columns.map((column) => {
      const cards = list<Record_>(column.cardOrder);
      const keptCards = cards.filter((card) => !(typeof card?.filePath === "string" && paths.includes(card.filePath)));
      let out = field(column, "filePaths", without(column.filePaths));
      if (keptCards.length !== cards.length) out = { ...out, cardOrder: keptCards };
      if (out !== column) changed = true;
      return out;
    });
    return changed ? { ...board, columns: next } : board;
  });
  return patch;
}

/** The saved order key of a tray. */
export const trayOrderKey = (tray: Tray) => (tray === "Inbox" ? "inboxOrder" : "backlogOrder");

/** A tray's toast after documents moved into it. */
export const movedToTrayToast = (count: number, tray: Tray) => (count > 1 ? `Moved ${count} files to ${tray}` : `Moved to ${tray}`);
