// What the frame watches for outside changes, and how it fits the native
// watcher's limits: 32 paths per watch, 8 watches.
import { isSameOrUnder, uniquePaths } from "../../platform/paths";

export const PATHS_PER_WATCH = 32;
export const MAX_WATCHES = 8;
export const WATCH_LIMIT_LOG = "Some standalone file watches were skipped because the native watcher limit was reached.";

export interface WatchedSources {
  libraryFolder: string | null;
  /** Top-level folders of the file tree. */
  treeFolders: readonly string[];
  /** Open documents, top-level files of the tree, Next documents. */
  standaloneFiles: readonly string[];
}

/** Folders first (none inside another), then absolute files outside them. */
const absolute = (paths: readonly unknown[]) => paths.filter((path): path is string => typeof path === "string" && path.startsWith("/"));

export function watchedSet(sources: WatchedSources): string[] {
  const candidates = uniquePaths(absolute([sources.libraryFolder, ...sources.treeFolders]));
  const folders = candidates.filter((path) => !candidates.some((other) => other !== path && isSameOrUnder(path, other)));
  const files = uniquePaths(absolute(sources.standaloneFiles)).filter((path) => !folders.some((folder) => isSameOrUnder(path, folder)));
  return [...folders, ...files];
}

/** The watches to start, and the paths left over that must be checked by rescans instead. */
export function watchGroups(paths: readonly string[]): { groups: string[][]; skipped: string[] } {
  const groups: string[][] = [];
  for (let at = 0; at < paths.length && groups.length < MAX_WATCHES; at += PATHS_PER_WATCH) groups.push(paths.slice(at, at + PATHS_PER_WATCH));
  return { groups, skipped: paths.slice(MAX_WATCHES * PATHS_PER_WATCH) };
}
