// The Inbox and Backlog folders at the library root and saved orders of files.
import type { FileTreeNode } from "../appState/types";
import { isSameOrUnder, joinPath } from "../../platform/paths";
import { BACKLOG_FOLDER, INBOX_FOLDER, linksOf, type Group, type Project } from "./records";

const MARKDOWN = /\.(md|markdown)$/i;

/** Markdown files lying directly in the Inbox (or Backlog) that no Group lists and no Project links. */
export function inboxFiles(
  tree: readonly FileTreeNode[],
  rootPath: string,
  groups: readonly Group[],
  projects: readonly Project[],
  which: "inbox" | "backlog",
): FileTreeNode[] {
  const folder = joinPath(rootPath, which === "inbox" ? INBOX_FOLDER : BACKLOG_FOLDER);
  const claimed = new Set([...groups.flatMap((group) => group.filePaths), ...projects.flatMap((project) => linksOf(project).filePaths)]);
  const find = (nodes: readonly FileTreeNode[]): FileTreeNode | undefined => {
    for (const node of nodes) {
      if (node.type !== "folder") continue;
      if (node.path === folder) return node;
      if (isSameOrUnder(folder, node.path) && node.children) return find(node.children);
    }
    return undefined;
  };
  return (find(tree)?.children ?? []).filter(
    (node) => node.type === "file" && MARKDOWN.test(node.name) && !node.name.startsWith(".") && !claimed.has(node.path),
  );
}

/** Files named in the saved order first, in that order; the rest after, as given. */
export function sortBySavedOrder<T extends string | { path: string }>(files: readonly T[], savedOrder: readonly string[]): T[] {
  const pathOf = (file: T) => (typeof file === "string" ? file : file.path);
  const rank = new Map<string, number>();
  savedOrder.forEach((path, index) => {
    if (!rank.has(path)) rank.set(path, index);
  });
  const listed = files.filter((file) => rank.has(pathOf(file))).sort((a, b) => rank.get(pathOf(a))! - rank.get(pathOf(b))!);
  return [...listed, ...files.filter((file) => !rank.has(pathOf(file)))];
}
