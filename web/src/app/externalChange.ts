// A save that met a newer file on disk never overwrites it: the local text is
// kept in a conflict copy beside the document and the user is told where.
import { reserveConflictCopy } from "../model/documents";
import { nameTaken } from "./recoveryCopies";

export const preservedText = (copyPath: string) => `Velmar preserved your edits in ${copyPath.slice(copyPath.lastIndexOf("/") + 1)}.`;
export const PRESERVE_FAILED = "Velmar could not check the changed file or prepare its recovery copy. Your unsaved changes remain in Velmar.";

export interface ConflictDeps {
  findIdByPath(path: string): string | undefined;
  captureRecoveryContents(id: string): string;
  createTextFileExclusive(path: string, contents: string): Promise<unknown>;
  showErrorToast(text: string): void;
}

/** Handles each conflicted path once; later conflicts of the same path are already preserved. */
export function createConflictPreserver(deps: ConflictDeps): (path: string) => Promise<void> {
  const preserved = new Set<string>();
  return async (path) => {
    const id = deps.findIdByPath(path);
    if (id === undefined || preserved.has(path)) return;
    preserved.add(path);
    try {
      const copy = await reserveConflictCopy({
        path,
        contents: deps.captureRecoveryContents(id),
        createExclusive: deps.createTextFileExclusive,
        isAlreadyExists: nameTaken,
      });
      deps.showErrorToast(preservedText(copy));
    } catch (error) {
      preserved.delete(path);
      console.error("Failed to preserve an external file conflict:", error);
      deps.showErrorToast(PRESERVE_FAILED);
    }
  };
}
