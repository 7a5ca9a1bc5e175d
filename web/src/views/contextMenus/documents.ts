// Which files count as documents for the menus, by name alone.
import { isLockedPath } from "../../platform/native";

/** A plain Markdown document: ".md" or ".markdown", nothing after it. */
export function isMarkdown(path: string): boolean {
  return /\.(md|markdown)$/i.test(path);
}

/** Markdown or locked: the files the sidebar lists act on. */
export function isDocument(path: string): boolean {
  return isMarkdown(path) || isLockedPath(path);
}

/** The document's resource folder: its sibling named like it without its last extension. */
export function resourceFolderPath(path: string): string {
  const slash = path.lastIndexOf("/");
  const dot = path.lastIndexOf(".");
  return dot > slash + 1 ? path.slice(0, dot) : path;
}
