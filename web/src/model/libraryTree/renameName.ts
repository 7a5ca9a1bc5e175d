// The name a document is renamed to from the inline field: the field shows
// the name without its extension, and the extension stays unless typed.
const EXTENSION = /\.(md|markdown|mdlock)$/i;
const MARKDOWN = /\.(md|markdown)$/i;
const LOCKED = /\.mdlock$/i;

/** The name the field starts with. */
export function renameFieldValue(fileName: string): string {
  return fileName.replace(EXTENSION, "");
}

/** The new file name, or null when the rename is cancelled (blank or unchanged). */
export function renamedFileName(fileName: string, value: string): string | null {
  const typed = value.trim();
  if (typed === "") return null;
  const extension = EXTENSION.exec(fileName)?.[0] ?? "";
  // A name never changes what a file is: ciphertext named ".md" would open as text and be saved over.
  const sameKind = LOCKED.test(extension) ? LOCKED.test(typed) : MARKDOWN.test(typed);
  const next = extension === "" || sameKind ? typed : `${typed}${extension}`;
  return next === fileName ? null : next;
}
