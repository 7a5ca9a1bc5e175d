// The Inbox and Backlog lists as the planner and the menus show them: the
// Markdown documents lying in the tray folder, from the file tree and from
// Folders, plus (for the Inbox) the documents linked into it elsewhere, in
// the saved order; the Inbox's snoozed documents are listed apart.
import type { FileTreeNode } from "../appState/types";
import { joinPath, parentPath } from "../../platform/paths";
import { inboxFiles, sortBySavedOrder } from "./inbox";
import { BACKLOG_FOLDER, INBOX_FOLDER, type Group, type Project } from "./records";

const MARKDOWN = /\.(md|markdown)$/i;

export interface TrayInput {
  fileTree: readonly FileTreeNode[];
  /** The library folder; without one both trays are empty. */
  rootPath: string;
  groups: readonly Group[];
  projects: readonly Project[];
  inboxLinks: readonly string[];
  inboxOrder: readonly string[];
  backlogOrder: readonly string[];
  /** Path to the time (ms) until which it is snoozed. */
  inboxSnoozes: Readonly<Record<string, number>>;
}

export interface TrayLists {
  inbox: string[];
  /** Snoozed Inbox documents, the earliest to wake first. */
  snoozed: { path: string; until: number }[];
  backlog: string[];
}

function trayDocuments(input: TrayInput, which: "inbox" | "backlog"): string[] {
  const folder = joinPath(input.rootPath, which === "inbox" ? INBOX_FOLDER : BACKLOG_FOLDER);
  const fromTree = inboxFiles(input.fileTree, input.rootPath, input.groups, input.projects, which).map((node) => node.path);
  const fromFolders = input.groups.flatMap((group) => group.filePaths).filter((path) => parentPath(path) === folder && MARKDOWN.test(path) && !(path.split("/").pop() ?? "").startsWith("."));
  return [...new Set([...fromTree, ...fromFolders])];
}

export function trayLists(input: TrayInput, now: number): TrayLists {
  if (input.rootPath === "") return { inbox: [], snoozed: [], backlog: [] };
  const links = input.inboxLinks.filter((path) => MARKDOWN.test(path));
  const inbox = sortBySavedOrder([...new Set([...trayDocuments(input, "inbox"), ...links])], input.inboxOrder);
  const until = (path: string) => input.inboxSnoozes[path];
  const asleep = (path: string) => (until(path) ?? 0) > now;
  return {
    inbox: inbox.filter((path) => !asleep(path)),
    snoozed: inbox
      .filter(asleep)
      .map((path) => ({ path, until: until(path)! }))
      .sort((a, b) => a.until - b.until),
    backlog: sortBySavedOrder(trayDocuments(input, "backlog"), input.backlogOrder),
  };
}
