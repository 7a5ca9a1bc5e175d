// Documents that appear in a Folder's folder (made by another program, the
// automation bridge or a lock) join that Folder's list, last.
import { basename, parentPath } from "../../platform/paths";
import { isShownDocument } from "../libraryTree";
import type { Group } from "./records";

// Hidden names (an editor's lock or swap file) are left out, as the tree leaves them out.
const isArrival = (path: string) => isShownDocument(path) && !basename(path).startsWith(".");

/** The Folders with each new document directly in a Folder's folder appended; `groups` itself when none joined. */
export function withArrivedDocuments<G extends Group>(groups: readonly G[], paths: readonly string[]): G[] {
  let changed = false;
  const next = groups.map((group) => {
    const folder = group.folderPath;
    if (!folder) return group;
    const listed = new Set(group.filePaths);
    const arrived = paths.filter((path) => isArrival(path) && parentPath(path) === folder && !listed.has(path));
    if (arrived.length === 0) return group;
    changed = true;
    return { ...group, filePaths: [...group.filePaths, ...new Set(arrived)] };
  });
  return changed ? next : (groups as G[]);
}
