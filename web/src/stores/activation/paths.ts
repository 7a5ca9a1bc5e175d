// Path rules of documents that the document set needs.

/** Absolute: "/" or a drive letter. Unsaved entries (`untitled-…`) are not. */
export function isAbsoluteDocumentPath(path: string): boolean {
  return path.startsWith("/") || /^[A-Za-z]:[\\/]/.test(path);
}

const MARKDOWN_EXTENSION = /\.(md|markdown|mdlock)$/i;

/** The name with ".md" added unless it already is a Markdown or locked name. */
export function markdownFileName(name: string): string {
  return MARKDOWN_EXTENSION.test(name) ? name : `${name}.md`;
}

/** `{stem}-{n}{extension}` for a Markdown file name. */
export function numberedFileName(fileName: string, n: number): string {
  const match = MARKDOWN_EXTENSION.exec(fileName);
  const extension = match ? match[0] : "";
  return `${fileName.slice(0, fileName.length - extension.length)}-${n}${extension}`;
}

export function joinPath(folder: string, name: string): string {
  return folder.endsWith("/") ? `${folder}${name}` : `${folder}/${name}`;
}

/** A picker's answer as a path: a plain string or a record with `path`. */
export function pickedPath(answer: unknown): string | null {
  if (typeof answer === "string" && answer !== "") return answer;
  if (typeof answer === "object" && answer !== null) {
    const path = (answer as { path?: unknown }).path;
    if (typeof path === "string" && path !== "") return path;
  }
  return null;
}
