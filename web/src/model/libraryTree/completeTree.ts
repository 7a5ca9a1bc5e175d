// The complete tree: the library's tree followed by one top-level row for
// every referenced Markdown document the tree does not hold, so a document
// known only from Next, a Folder, the planner or a board still shows.
import type { FileTreeNode } from "../appState";
import { basename } from "../../platform/paths";
import { isConversationPath } from "../documents";
import { isShownDocument } from "./shownTree";

const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);
const paths = (value: unknown): string[] => list(value).filter((entry): entry is string => typeof entry === "string");
const filePathOf = (value: unknown): string[] => paths([(value as { filePath?: unknown } | null)?.filePath]);

function dayPaths(days: unknown): string[] {
  if (typeof days !== "object" || days === null) return [];
  return Object.values(days as Record<string, unknown>).flatMap((day) => (Array.isArray(day) ? paths(day) : paths((day as { filePaths?: unknown } | null)?.filePaths)));
}

/** The saved keys whose lists name documents the complete tree shows. */
export const REFERENCING_KEYS = [
  "nextFiles", "pinnedFiles", "repeatingPlannerFiles", "rolloverPlannerFiles", "fileGroups", "plannerAssignments", "weeklyPlannerData", "boards",
] as const;

/** The documents the saved state and the open set point at. */
export function referencedDocuments(settings: Readonly<Record<string, unknown>>, openPaths: readonly string[]): string[] {
  const weeks = settings.weeklyPlannerData;
  return [
    ...openPaths,
    ...paths(settings.nextFiles),
    ...paths(settings.pinnedFiles),
    ...list(settings.repeatingPlannerFiles).flatMap(filePathOf),
    ...list(settings.rolloverPlannerFiles).flatMap(filePathOf),
    ...list(settings.fileGroups).flatMap((group) => paths((group as { filePaths?: unknown } | null)?.filePaths)),
    ...dayPaths(settings.plannerAssignments),
    ...(typeof weeks === "object" && weeks !== null ? Object.values(weeks).flatMap(dayPaths) : []),
    ...list(settings.boards).flatMap((board) =>
      list((board as { columns?: unknown } | null)?.columns).flatMap((column) => paths((column as { filePaths?: unknown } | null)?.filePaths)),
    ),
  ];
}

/** Every path the tree holds, at any depth. */
export function treePaths(roots: readonly FileTreeNode[]): Set<string> {
  const seen = new Set<string>();
  const visit = (node: FileTreeNode) => {
    seen.add(node.path);
    node.children?.forEach(visit);
  };
  roots.forEach(visit);
  return seen;
}

export function completeTree(roots: readonly FileTreeNode[], referenced: readonly string[]): FileTreeNode[] {
  const held = treePaths(roots);
  const extra: FileTreeNode[] = [];
  for (const path of new Set(referenced)) {
    if (!path.startsWith("/") || held.has(path) || !isShownDocument(path)) continue;
    extra.push({ name: basename(path), path, type: "file" });
  }
  return extra.length === 0 ? [...roots] : [...roots, ...extra];
}

/** A Markdown document that may own creations: not a chat transcript, not a design file. */
export function isCanvasDocument(path: string): boolean {
  return /\.(md|markdown)$/i.test(path) && !isConversationPath(path) && !path.includes("/Designs/");
}

/**
 * The documents the canvas, the AI chat and its overview may work on: the
 * tree's Markdown documents at any depth, without chat transcripts and the
 * design files the canvas writes.
 */
export function canvasDocuments(roots: readonly FileTreeNode[]): string[] {
  const out: string[] = [];
  const visit = (node: FileTreeNode) => {
    if (node.type === "file") {
      if (isCanvasDocument(node.path)) out.push(node.path);
    } else node.children?.forEach(visit);
  };
  roots.forEach(visit);
  return out;
}
