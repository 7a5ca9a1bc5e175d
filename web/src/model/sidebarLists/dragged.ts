// What a dragged row carries, and where it lands in a Folder.
import { indexInFullList } from "./dropOrder";

interface FolderDocuments {
  id: string;
  filePaths: readonly string[];
}

/**
 * A Folder row that belongs to a multiple selection carries the selected
 * documents of that Folder in the Folder's order; any other row carries
 * only its own document.
 */
export function draggedDocuments(path: string, folderId: string | null, selected: ReadonlySet<string>, folders: readonly FolderDocuments[]): string[] {
  if (folderId === null || !selected.has(path) || selected.size < 2) return [path];
  const folder = folders.find((candidate) => candidate.id === folderId);
  const carried = folder?.filePaths.filter((entry) => selected.has(entry)) ?? [];
  return carried.includes(path) ? [...new Set(carried)] : [path];
}

/**
 * The place in a Folder's whole list for a drop among its shown rows; the
 * end when dropped past the last row or on the header (no index).
 */
export function folderDropIndex(target: { index?: number; shown?: readonly string[] }, full: readonly string[]): number {
  if (target.index === undefined || target.shown === undefined) return full.length;
  return indexInFullList(target.shown, full, target.index);
}
