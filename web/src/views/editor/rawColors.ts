// Colouring of Markdown syntax in the raw view, found left to right, first match winning.

export type ColorClass = "code" | "title" | "bold" | "url" | "italic";

export interface ColoredRun {
  text: string;
  color?: ColorClass;
}

const PATTERNS: [ColorClass, string][] = [
  ["code", "^(?:```|~~~)[^]*?(?:\\n(?:```|~~~)[^\\n]*|(?![^]))"],
  ["title", "^#{1,6}[ \\t][^\\n]*"],
  ["bold", "\\*\\*[^\\n]+?\\*\\*|__[^\\n]+?__"],
  ["code", "`[^`\\n]+`"],
  ["url", "!?\\[[^\\]\\n]*\\]\\([^)\\n]*\\)"],
  ["url", "https?:\\/\\/[^\\s<>()]+"],
  ["italic", "\\*[^*\\n]+\\*|_[^_\\n]+_"],
];

const COMBINED = new RegExp(PATTERNS.map(([, source]) => `(${source})`).join("|"), "gm");

export function colorMarkdown(text: string): ColoredRun[] {
  const runs: ColoredRun[] = [];
  let cursor = 0;
  COMBINED.lastIndex = 0;
  for (let match = COMBINED.exec(text); match; match = COMBINED.exec(text)) {
    if (!match[0]) {
      COMBINED.lastIndex++;
      continue;
    }
    if (match.index > cursor) runs.push({ text: text.slice(cursor, match.index) });
    const group = match.slice(1).findIndex((value) => value !== undefined);
    runs.push({ text: match[0], color: PATTERNS[group][0] });
    cursor = match.index + match[0].length;
  }
  if (cursor < text.length) runs.push({ text: text.slice(cursor) });
  return runs;
}
