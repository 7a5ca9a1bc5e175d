// Headings read straight from Markdown text, for views without a live editor.
export type MarkdownHeading = { level: number; text: string; /** The heading's place among the document's headings. */ index: number };

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const ATX = /^ {0,3}(#{1,6})(?:[ \t]+(.*?))?[ \t]*$/;
const SETEXT = /^ {0,3}(=+|-+)[ \t]*$/;
// Lines that belong to another block, so a rule under them is not a heading underline.
// A bullet is a marker only before white space: "**Bold**" starts a paragraph, not a list.
const NOT_PLAIN = /^ {0,3}(?:[>#|]|[*+\-](?:[ \t]|$)|\d+[.)]|<!--|`{3}|~{3})/;

function headingText(raw: string): string {
  return raw
    .replace(/!?\[([^\]]*)\](?:\([^)]*\)|\[[^\]]*\])?/g, "$1")
    .replace(/\*\*|__|~~|[*_`]/g, "")
    .trim();
}

export function markdownHeadings(text: string): MarkdownHeading[] {
  const headings: MarkdownHeading[] = [];
  const add = (level: number, raw: string) => headings.push({ level, text: headingText(raw), index: headings.length });
  let fence: { char: string; length: number } | null = null;
  let plain: string | null = null;
  for (const line of text.split("\n").map((l) => (l.endsWith("\r") ? l.slice(0, -1) : l))) {
    if (fence) {
      const close = FENCE.exec(line);
      if (close && close[1]![0] === fence.char && close[1]!.length >= fence.length && line.trim() === close[1]) fence = null;
      continue;
    }
    const open = FENCE.exec(line);
    if (open) {
      fence = { char: open[1]![0]!, length: open[1]!.length };
      plain = null;
      continue;
    }
    const setext = SETEXT.exec(line);
    if (setext && plain !== null) {
      add(setext[1]![0] === "=" ? 1 : 2, plain);
      plain = null;
      continue;
    }
    const atx = ATX.exec(line);
    if (atx) {
      add(atx[1]!.length, (atx[2] ?? "").replace(/(?:^|[ \t]+)#+$/, ""));
      plain = null;
      continue;
    }
    plain = line.trim() !== "" && !NOT_PLAIN.test(line) ? line : null;
  }
  return headings;
}
