// A document found gone from the disk leaves the tree and every saved list,
// so no view keeps offering a path that cannot open.
import type { FileTreeNode } from "../../model/appState";
import { removeNodes } from "../../model/libraryTree";
import { takeOutSavedPlaces } from "../../model/pathRemap";

type Settings = Record<string, unknown>;

/** The changed keys once `path` and everything under it are forgotten. */
export function forgottenPath(settings: Settings, path: string): Settings {
  const { patch } = takeOutSavedPlaces(settings, path);
  const tree = Array.isArray(settings.fileTree) ? (settings.fileTree as FileTreeNode[]) : [];
  const pruned = removeNodes(tree, [path]);
  return pruned === tree ? patch : { ...patch, fileTree: pruned };
}
