// Web content clipped into documents: a title from clipped text, the Markdown
// link of a page and a clip quoted at the end of a document body.

/** Clipped text as a task or note title: white space collapsed and trimmed. */
export function clipTitle(text: string): string {
  return text.replace(/\s+/g, " ").trim();
}

function escapedAddress(url: string): string {
  return url.replace(/[()\s]/gu, (c) =>
    Array.from(new TextEncoder().encode(c), (byte) => `%${byte.toString(16).toUpperCase().padStart(2, "0")}`).join(""),
  );
}

/** `[title](address)`, or `<address>` without a title. */
export function pageMarkdownLink(title: string, url: string): string {
  const label = clipTitle(title).replace(/[\\[\]]/g, (c) => `\\${c}`);
  return label === "" ? `<${url}>` : `[${label}](${escapedAddress(url)})`;
}

function paragraphsOf(text: string): string[][] {
  return text
    .replace(/\r\n?/g, "\n")
    .split(/\n[ \t]*\n/)
    .map((block) => block.split("\n").map((line) => line.trim()).filter((line) => line !== ""))
    .filter((lines) => lines.length > 0);
}

/** The body with the clip quoted after it and the page credited; unchanged for a clip of only white space. */
export function appendClip(body: string, clip: { text: string; url: string; title: string }): string {
  const paragraphs = paragraphsOf(clip.text);
  if (paragraphs.length === 0) return body;
  const quote = paragraphs.map((lines) => lines.map((line) => `> ${line}`).join("\n")).join("\n>\n");
  const block = `${quote}\n\n— ${pageMarkdownLink(clip.title, clip.url)}\n`;
  const kept = body.replace(/\s+$/, "");
  return kept === "" ? block : `${kept}\n\n${block}`;
}
