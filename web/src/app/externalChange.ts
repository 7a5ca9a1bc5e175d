// A save that met a newer file on disk (or none at all) never overwrites it:
// the document goes on in a conflict copy beside it, where this and every
// later edit is saved, and the user is told where.
import { reserveConflictCopy } from "../model/documents";
import { nameTaken } from "./recoveryCopies";

export const preservedText = (copyPath: string) => `Velmar preserved your edits in ${copyPath.slice(copyPath.lastIndexOf("/") + 1)}.`;
export const PRESERVE_FAILED = "Velmar could not check the changed file or prepare its recovery copy. Your unsaved changes remain in Velmar.";

export interface ConflictDeps {
  findIdByPath(path: string): string | undefined;
  /** The store's move of a document into a copy of its own (see DocumentStore.continueInCopy). */
  continueInCopy(
    id: string,
    reserve: (contents: string) => Promise<{ path: string; revision: string }>,
    moved: (from: string, to: string) => void,
  ): Promise<string>;
  /** Exclusive create; answers the new file's revision. */
  createTextFileExclusive(path: string, contents: string): Promise<string>;
  /** The views follow the document to its copy. */
  followConflictCopy(original: string, copy: string): void;
  showErrorToast(text: string): void;
}

/** Handles one conflicted path at a time; a failure leaves the text in the store for the next try. */
export function createConflictPreserver(deps: ConflictDeps): (path: string) => Promise<void> {
  const running = new Set<string>();
  return async (path) => {
    const id = deps.findIdByPath(path);
    if (id === undefined || running.has(path)) return;
    running.add(path);
    try {
      const copy = await deps.continueInCopy(
        id,
        async (contents) => {
          let revision = "";
          const created = await reserveConflictCopy({
            path,
            contents,
            createExclusive: async (candidate, text) => (revision = await deps.createTextFileExclusive(candidate, text)),
            isAlreadyExists: nameTaken,
          });
          return { path: created, revision };
        },
        (from, to) => deps.followConflictCopy(from, to),
      );
      deps.showErrorToast(preservedText(copy));
    } catch (error) {
      console.error("Failed to preserve an external file conflict:", error);
      deps.showErrorToast(PRESERVE_FAILED);
    } finally {
      running.delete(path);
    }
  };
}
