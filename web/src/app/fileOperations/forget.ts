// A document found gone from the disk leaves the tree and every saved list,
// so no view keeps offering a path that cannot open.
import type { FileTreeNode } from "../../model/appState";
import { removeNodes } from "../../model/libraryTree";
import { takeOutSavedPlacesOf } from "../../model/pathRemap";
import { underAnyOf } from "../../platform/paths";

type Settings = Record<string, unknown>;

/**
 * A resource stand-in whose replacement is gone still belongs to its document:
 * it waits as missing, as one that was missing at export does.
 */
function withoutReplacement(ghosts: unknown, gone: (path: string) => boolean): unknown {
  if (!Array.isArray(ghosts)) return ghosts;
  let changed = false;
  const next = ghosts.map((ghost: unknown) => {
    const replacement = (ghost as { replacementPath?: unknown } | null)?.replacementPath;
    if (typeof replacement !== "string" || !gone(replacement)) return ghost;
    changed = true;
    const { replacementPath: _gone, ...kept } = ghost as Settings;
    return { ...kept, reason: "missing_at_export" };
  });
  return changed ? next : ghosts;
}

/** The changed keys once `path` and everything under it are forgotten. */
export function forgottenPath(settings: Settings, path: string): Settings {
  return forgottenPaths(settings, [path]);
}

/** The same for many paths at once: one walk of the settings, however many went. */
export function forgottenPaths(settings: Settings, paths: readonly string[]): Settings {
  const gone = underAnyOf(paths);
  const { patch } = takeOutSavedPlacesOf(settings, gone);
  const ghosts = "resourceGhosts" in patch ? patch.resourceGhosts : settings.resourceGhosts;
  const kept = withoutReplacement(ghosts, gone);
  if (kept !== ghosts) patch.resourceGhosts = kept;
  const tree = Array.isArray(settings.fileTree) ? (settings.fileTree as FileTreeNode[]) : [];
  const pruned = removeNodes(tree, paths);
  return pruned === tree ? patch : { ...patch, fileTree: pruned };
}
