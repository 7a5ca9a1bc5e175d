// Finds the front-matter block at the top of a Markdown file.

export interface SplitFile {
  kind: "absent" | "block" | "unclosed";
  newline: "\n" | "\r\n";
  openingPrefix: string;
  header: string;
  closingPrefix: string;
  body: string;
}

const OPENING = /^\uFEFF?---(\r?\n)/;
const CLOSING = /\r?\n---(?:\r?\n|$)/g;

export function splitFrontMatter(text: string): SplitFile {
  const opening = OPENING.exec(text);
  if (!opening) {
    return { kind: "absent", newline: text.includes("\r\n") ? "\r\n" : "\n", openingPrefix: "", header: "", closingPrefix: "", body: text };
  }
  const newline = opening[1] as "\n" | "\r\n";
  const start = opening[0].length;
  const empty = /^---(?:\r?\n|$)/.exec(text.slice(start));
  if (empty) {
    return { kind: "block", newline, openingPrefix: opening[0], header: "", closingPrefix: empty[0], body: text.slice(start + empty[0].length) };
  }
  CLOSING.lastIndex = start;
  const closing = CLOSING.exec(text);
  if (!closing) return { kind: "unclosed", newline, openingPrefix: opening[0], header: "", closingPrefix: "", body: text };
  return {
    kind: "block",
    newline,
    openingPrefix: opening[0],
    header: text.slice(start, closing.index),
    closingPrefix: closing[0],
    body: text.slice(closing.index + closing[0].length),
  };
}
