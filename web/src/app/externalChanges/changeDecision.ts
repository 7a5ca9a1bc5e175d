// What an outside change to a document path calls for.

export type ChangeDecision = "ignore" | "reload" | "conflict";

export interface ChangeFacts {
  repair: boolean;
  /** A Markdown or locked document path. */
  isDocument: boolean;
  /** The page wrote the file itself a moment ago. */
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
  if (facts.ownRecentWrite && !facts.ignoreRecentWrite) return "ignore";
  return facts.unsaved ? "conflict" : "reload";
}
