// What an outside change to a document path calls for.

/** "reload" reads the file's revision first: nothing happens when it is the one the page knows. */
export type ChangeDecision = "ignore" | "reload" | "conflict";

export interface ChangeFacts {
  repair: boolean;
  /** A Markdown or locked document path. */
  isDocument: boolean;
  /** The page wrote the file itself a moment ago: most likely the echo of that save, but another program may have written since. */
  ownRecentWrite: boolean;
  /** Set when a save already met a newer file: the own write is not the explanation. */
  ignoreRecentWrite: boolean;
  inConflict: boolean;
  /** The document is in memory (open, or cached for the views). */
  loaded: boolean;
  unsaved: boolean;
}

const DOCUMENT = /\.(md|markdown|mdlock)$/i;

export const isDocumentPath = (path: string) => DOCUMENT.test(path);

export function changeDecision(facts: ChangeFacts): ChangeDecision {
  if (facts.repair || !facts.isDocument || facts.inConflict || !facts.loaded) return "ignore";
  // An echo is told from another program's write by the revision alone, read without pausing the autosave.
  if (facts.ownRecentWrite && !facts.ignoreRecentWrite) return "reload";
  return facts.unsaved ? "conflict" : "reload";
}
