// Headings of a body for the stack's outline, read from the text so that
// blocks without a live editor are listed too.
export type StackHeading = { level: number; text: string };

const FENCE_OPEN = /^ {0,3}(`{3,}|~{3,})/;
const ATX = /^ {0,3}(#{1,6})(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$/;
const SETEXT = /^ {0,3}(=+|-+)[ \t]*$/;
// Lines that begin something other than a paragraph cannot carry a setext underline.
const NOT_PARAGRAPH = /^ {0,3}(>|\*|\+|-|\d+[.)]|#|<!--|\||`{3}|~{3})/;

function headingText(raw: string): string {
  return raw
    .replace(/!?\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/\*\*|__|~~|[*_`]/g, "")
    .trim();
}

export function stackHeadings(body: string): StackHeading[] {
  const headings: StackHeading[] = [];
  const lines = body.split("\n").map((line) => (line.endsWith("\r") ? line.slice(0, -1) : line));
  let fence: { char: string; length: number } | null = null;
  let previous: { text: string; usable: boolean } = { text: "", usable: false };
  for (const line of lines) {
    if (fence) {
      const close = line.match(FENCE_OPEN);
      if (close && close[1]![0] === fence.char && close[1]!.length >= fence.length && line.trim() === close[1]) fence = null;
      previous = { text: "", usable: false };
      continue;
    }
    const open = line.match(FENCE_OPEN);
    if (open) {
      fence = { char: open[1]![0]!, length: open[1]!.length };
      previous = { text: "", usable: false };
      continue;
    }
    const setext = line.match(SETEXT);
    if (setext && previous.usable) {
      headings.push({ level: setext[1]![0] === "=" ? 1 : 2, text: headingText(previous.text) });
      previous = { text: "", usable: false };
      continue;
    }
    const atx = line.match(ATX);
    if (atx) {
      headings.push({ level: atx[1]!.length, text: headingText(atx[2] ?? "") });
      previous = { text: "", usable: false };
      continue;
    }
    previous = { text: line, usable: line.trim() !== "" && !NOT_PARAGRAPH.test(line) };
  }
  return headings;
}
