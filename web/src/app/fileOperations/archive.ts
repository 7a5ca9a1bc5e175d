// Archiving a document without a Resources folder: it moves into an
// "Archived" folder under a dated name and leaves every saved list; Undo
// moves it back and puts it where it was in each list.
import { archivedName, archivedToast } from "../layoutOperations/archivedName";
import type { EntryOf, HistoryEntry } from "../../stores/history";
import { remappedSavedPaths, restoreSavedPlaces, takeOutSavedPlaces, type SavedPlace } from "../../model/pathRemap";
import { basename, isSameOrUnder, joinPath, parentPath } from "../../platform/paths";
import { PathOperations } from "../../stores/pathOperations";

type Settings = Record<string, unknown>;

export const ARCHIVE_FAILED = "Couldn't archive the file. Check disk access and try again.";
export const ARCHIVED_UNSAVED = "Archived, but the latest edits couldn't be saved. They're kept for recovery when you quit.";
export const RESTORE_FAILED = "Couldn't restore the archived file. Check that it still exists and try again.";
export const ARCHIVE_FOLDER = "Archived";

export interface ArchiveDeps {
  library(): string | null;
  settings(): Settings;
  updateSettings(patch: Settings): void;
  pathExists(path: string): Promise<boolean>;
  createDirectory(path: string): Promise<unknown>;
  /** Saves pending edits, moves the document and makes the page follow it; resolves to the new path. */
  relocate(from: string, to: string): Promise<string>;
  /** Writes edits made to the document while it moved. */
  flush(path: string): Promise<void>;
  record(entry: HistoryEntry, message: string): void;
  /** Runs work that records its entry at the end, so an undo pressed meanwhile waits for that entry. */
  recording<T>(work: () => Promise<T>): Promise<T>;
  newId(): string;
  now(): Date;
  showErrorToast(text: string): void;
  log(message: string, error: unknown): void;
  /** The file operations in flight, shared with renames and moves; its own without it. */
  pathOperations?: PathOperations;
}

/** What a plain archive keeps for Undo: where the document stood in each list. */
interface ArchiveSnapshot {
  places: SavedPlace[];
}

/** The Archived folder in the library for documents inside it, otherwise beside the document. */
export function archiveFolderFor(path: string, library: string | null): string {
  return library !== null && isSameOrUnder(path, library) ? joinPath(library, ARCHIVE_FOLDER) : joinPath(parentPath(path), ARCHIVE_FOLDER);
}

export class DocumentArchive {
  readonly #pathOperations: PathOperations;

  constructor(private readonly deps: ArchiveDeps) {
    this.#pathOperations = deps.pathOperations ?? new PathOperations();
  }

  /** Archives one document; answers whether it was archived (a failure has been shown). */
  async archive(path: string): Promise<boolean> {
    const { deps } = this;
    const releasePath = this.#pathOperations.take("archive", path);
    if (releasePath === null) return false;
    try {
      return await deps.recording(() => this.#archive(path));
    } finally {
      releasePath();
    }
  }

  async #archive(path: string): Promise<boolean> {
    const { deps } = this;
    try {
      const folder = archiveFolderFor(path, deps.library());
      if (folder !== parentPath(path) && !(await deps.pathExists(folder))) await deps.createDirectory(folder);
      // The document's own name counts as free: archiving from inside the folder may keep it.
      const taken = async (name: string) => joinPath(folder, name) !== path && (await deps.pathExists(joinPath(folder, name)));
      const destination = joinPath(folder, await archivedName(basename(path), deps.now(), taken));
      const archived = destination === path ? path : await deps.relocate(path, destination);
      const { patch, places } = takeOutSavedPlaces(deps.settings(), archived);
      if (Object.keys(patch).length > 0) deps.updateSettings(patch);
      try {
        await deps.flush(archived);
      } catch (error) {
        deps.log("Saving an archived document failed:", error);
        deps.showErrorToast(ARCHIVED_UNSAVED);
      }
      const snapshot: ArchiveSnapshot = { places };
      deps.record({ type: "fileArchive", undoId: deps.newId(), originalPath: path, archivedPath: archived, snapshot, transactionRoot: "" }, archivedToast(path));
      return true;
    } catch (error) {
      deps.log("Archiving a document failed:", error);
      deps.showErrorToast(ARCHIVE_FAILED);
      return false;
    }
  }

  /** Undo: the document goes back to its path and into every list position it had. */
  async restore(entry: EntryOf<"fileArchive">): Promise<boolean> {
    const { deps } = this;
    const { archivedPath, originalPath } = entry;
    try {
      if (!(await deps.pathExists(archivedPath))) throw new Error(`The archived document is gone: ${archivedPath}`);
      const restored = archivedPath === originalPath ? originalPath : await deps.relocate(archivedPath, originalPath);
      // The places name the archived path: put back, then moved along with the document.
      const places = (entry.snapshot as ArchiveSnapshot | null)?.places ?? [];
      const settings = deps.settings();
      const back = restoreSavedPlaces(settings, places);
      const moved = remappedSavedPaths({ ...settings, ...back }, archivedPath, restored);
      deps.updateSettings({ ...back, ...moved });
      return true;
    } catch (error) {
      deps.log("Restoring an archived document failed:", error);
      deps.showErrorToast(RESTORE_FAILED);
      return false;
    }
  }
}
