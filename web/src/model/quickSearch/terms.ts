// The words of a query and the names files are shown under.

export const MAX_TERMS = 8;
export const MAX_TERM_LENGTH = 128;

/** The query lowered and split at white space: each piece cut, empty and repeated ones dropped, at most eight. */
export function queryTerms(query: string): string[] {
  const terms: string[] = [];
  for (const piece of query.toLowerCase().split(/\s+/)) {
    const term = Array.from(piece).slice(0, MAX_TERM_LENGTH).join("");
    if (term === "" || terms.includes(term)) continue;
    terms.push(term);
    if (terms.length === MAX_TERMS) break;
  }
  return terms;
}

const DOCUMENT_EXTENSION = /\.(md|markdown|mdlock)$/i;

export function isDocumentPath(path: string): boolean {
  return DOCUMENT_EXTENSION.test(path);
}

/** The last path component without its document extension. */
export function displayName(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return path.slice(cut + 1).replace(DOCUMENT_EXTENSION, "");
}
