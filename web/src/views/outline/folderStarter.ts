import type { FileTreeNode } from "../../model/appState/types";

// Survives the reload that follows adopting a folder, but not a restart.
const KEY = "velmar.folderStarterPending";
const MARKDOWN = /\.(md|markdown|mdlock)$/i;

export type FolderStarter = { folderPath: string; folderName: string };

/** Whether `tree` holds a Markdown file: at its top level, or at any depth when `deep`. */
export function hasMarkdownFile(tree: readonly FileTreeNode[], deep: boolean): boolean {
  return tree.some((node) =>
    node.type === "file" ? MARKDOWN.test(node.name) : deep && node.type === "folder" && hasMarkdownFile(node.children ?? [], true),
  );
}

// The prompt is a convenience: a storage that refuses only means it is not offered.
export function rememberFolderStarter(folderPath: string, folderName: string): void {
  try {
    sessionStorage.setItem(KEY, JSON.stringify({ folderPath, folderName }));
  } catch (error) {
    console.warn("Folder starter: could not remember", error);
  }
}

/** Reads the pending starter once; it is removed whether or not it was usable. */
export function takeFolderStarter(): FolderStarter | null {
  try {
    const raw = sessionStorage.getItem(KEY);
    sessionStorage.removeItem(KEY);
    if (raw === null) return null;
    const value: unknown = JSON.parse(raw);
    if (typeof value !== "object" || value === null) return null;
    const { folderPath, folderName } = value as Record<string, unknown>;
    return typeof folderPath === "string" && folderPath !== "" && typeof folderName === "string" ? { folderPath, folderName } : null;
  } catch (error) {
    console.warn("Folder starter: could not read", error);
    return null;
  }
}
