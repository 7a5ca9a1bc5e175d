// Markdown as plain text for captions: structure kept as line shapes
// (bullets, ballot boxes, renumbered lists), inline marks flattened, code
// kept as written.

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const FRONT_MATTER = /^---[ \t]*\r?\n[\s\S]*?\r?\n---[ \t]*(?:\r?\n|$)/;
const THEMATIC_BREAK = /^ {0,3}([-*_])(?:[ \t]*\1){2,}[ \t]*$/;
const HEADING = /^ {0,3}#{1,6}[ \t]+(.*?)(?:[ \t]+#+)?[ \t]*$/;
const TASK = /^([ \t]*)[-*+][ \t]+\[([ xX])\][ \t]+(.*)$/;
const BULLET = /^([ \t]*)[-*+][ \t]+(.*)$/;
const ORDERED = /^([ \t]*)(\d{1,9})[.)][ \t]+(.*)$/;

/** A fence line's character and length, or null. */
export function fenceOf(line: string): { char: string; length: number } | null {
  const match = FENCE.exec(line);
  return match ? { char: match[1]![0]!, length: match[1]!.length } : null;
}

/** Whether `line` closes the fence opened by `open`. */
export function closesFence(line: string, open: { char: string; length: number }): boolean {
  const fence = fenceOf(line);
  return fence !== null && fence.char === open.char && fence.length >= open.length && line.trim().replace(/^[`~]+/, "") === "";
}

const sameAddress = (text: string, url: string) => text === url || text.replace(/\/$/, "") === url.replace(/\/$/, "");

function linkText(text: string, url: string): string {
  if (url === "") return text;
  if (text === "" || sameAddress(text, url)) return url;
  return `${text} (${url})`;
}

/** Inline Markdown as its text: code spans kept as written, everything else flattened. */
export function flattenInline(line: string): string {
  const spans: string[] = [];
  // Code spans first, so that nothing inside them is read as a mark.
  let text = line.replace(/(`+)([\s\S]*?[^`])\1(?!`)/g, (_, __, code: string) => {
    spans.push(code.trim() === "" ? code : code.replace(/^ (.*) $/, "$1"));
    return `\u0000${spans.length - 1}\u0000`;
  });
  // Escaped characters are kept out of the way of the marks as well.
  text = text.replace(/\\([!-/:-@[-`{-~])/g, (_, char: string) => {
    spans.push(char);
    return `\u0000${spans.length - 1}\u0000`;
  });
  text = text
    .replace(/!\[[^\]]*\]\([^)]*\)/g, "")
    .replace(/\[([^\]]*)\]\(\s*<?([^)\s>]*)>?(?:\s+"[^"]*")?\s*\)/g, (_, label: string, url: string) => linkText(label.trim(), url))
    .replace(/<((?:https?|mailto):[^>\s]+)>/gi, "$1")
    .replace(/<\/?[A-Za-z][^>]*>/g, "")
    .replace(/(\*\*|__)(?=\S)([\s\S]*?\S)\1/g, "$2")
    .replace(/(\*|_)(?=\S)([\s\S]*?\S)\1/g, "$2")
    .replace(/~~(?=\S)([\s\S]*?\S)~~/g, "$1")
    .replace(/\\$/, "");
  return text.replace(/\u0000(\d+)\u0000/g, (_, at: string) => spans[Number(at)]!);
}

const indentOf = (spaces: string) => spaces.replace(/\t/g, "    ");

export function markdownToPlainText(markdown: string): string {
  const body = markdown.replace(FRONT_MATTER, "");
  const out: string[] = [];
  let fence: { char: string; length: number } | null = null;
  let prose: string[] = [];
  // Ordered lists renumber from their first item, per indentation.
  let numbering: { indent: string; next: number } | null = null;

  const flushProse = () => {
    const lines = prose.join("\n").replace(/<!--[\s\S]*?-->/g, "").split("\n");
    prose = [];
    for (const raw of lines) {
      const line = raw.replace(/^(?:[ \t]*>[ \t]?)+/, "");
      if (THEMATIC_BREAK.test(line)) {
        numbering = null;
        out.push("");
        continue;
      }
      const heading = HEADING.exec(line);
      if (heading) {
        numbering = null;
        out.push("", flattenInline(heading[1]!), "");
        continue;
      }
      const task = TASK.exec(line);
      const ordered = task ? null : ORDERED.exec(line);
      const bullet = task || ordered ? null : BULLET.exec(line);
      if (task) out.push(`${indentOf(task[1]!)}${task[2] === " " ? "\u2610" : "\u2611"} ${flattenInline(task[3]!)}`);
      else if (ordered) {
        const indent = indentOf(ordered[1]!);
        if (numbering?.indent !== indent) numbering = { indent, next: Number(ordered[2]) };
        out.push(`${indent}${numbering.next++}. ${flattenInline(ordered[3]!)}`);
        continue;
      } else if (bullet) out.push(`${indentOf(bullet[1]!)}• ${flattenInline(bullet[2]!)}`);
      else {
        const lead = /^[ \t]*/.exec(line)![0];
        if (line.trim() !== "" && indentOf(lead).length <= (numbering?.indent.length ?? -1)) numbering = null;
        out.push(indentOf(lead) + flattenInline(line.slice(lead.length)));
      }
    }
  };

  for (const line of body.split(/\r?\n/)) {
    if (fence) {
      if (closesFence(line, fence)) fence = null;
      else out.push(line);
      continue;
    }
    const opened = fenceOf(line);
    if (opened) {
      flushProse();
      fence = opened;
      continue;
    }
    prose.push(line);
  }
  flushProse();
  return out
    .map((line) => line.replace(/[ \t]+$/, ""))
    .join("\n")
    .replace(/\n{3,}/g, "\n\n")
    .trim();
}
