// At start-up, once the library has been read: references in the saved
// lists (Folders, Recent, Next, the planner, boards, pins, …) to documents
// deleted while the app was closed leave every list at once, in one check of
// the disk, and the result is saved. The core names only what is known to be
// gone: a folder that cannot be read or a root not granted yet keeps its
// references; and a library folder that is not there (a drive not mounted
// yet) keeps everything inside it.
import { savedPlacePaths, takeOutSavedPlacesOf } from "../model/pathRemap";
import { isSameOrUnder } from "../platform/paths";

type Settings = Record<string, unknown>;

export interface GoneReferencesDeps {
  settings(): Settings;
  library: string | null;
  pathExists(path: string): Promise<boolean>;
  /** The paths of the list known to be gone (one command for the whole list). */
  findGonePaths(paths: readonly string[]): Promise<string[]>;
  updateSettings(patch: Settings): void;
  save(): Promise<void>;
}

/** Forgets the references to gone documents and saves; resolves to the paths forgotten. */
export async function forgetGoneReferences(deps: GoneReferencesDeps): Promise<string[]> {
  let named = savedPlacePaths(deps.settings());
  if (named.length === 0) return [];
  const library = deps.library;
  if (library !== null && !(await deps.pathExists(library))) named = named.filter((path) => !isSameOrUnder(path, library));
  if (named.length === 0) return [];
  const gone = new Set(await deps.findGonePaths(named));
  if (gone.size === 0) return [];
  // Taken from the lists as they are now: the page may have changed them during the check.
  const { patch } = takeOutSavedPlacesOf(deps.settings(), (path) => gone.has(path));
  if (Object.keys(patch).length === 0) return [];
  deps.updateSettings(patch);
  await deps.save();
  return [...gone];
}
