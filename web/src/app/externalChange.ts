// Preserving the user's version when a document changed on both sides: the
// document goes on in a conflict copy beside its file, where this and every
// later edit is saved; the file itself is left as the other program wrote it.
import { reserveConflictCopy } from "../model/documents";
import { nameTaken } from "./recoveryCopies";

export interface PreserveDeps {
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
}

/** Moves the open document of `path` into a new conflict copy and answers the copy's path; throws when it could not. */
export function createConflictPreserver(deps: PreserveDeps): (path: string) => Promise<string> {
  return async (path) => {
    const id = deps.findIdByPath(path);
    if (id === undefined) throw new Error(`No open document to preserve: ${path}`);
    return deps.continueInCopy(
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
  };
}
