// The page an AI reply describes.
const REPLY_STYLE = "body{font:16px system-ui;margin:32px;color:#222;background:#f8f8f4}pre{white-space:pre-wrap;font:inherit}";

const escapeHtml = (text: string) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");

function fenced(text: string, language: string): string | null {
  const match = new RegExp("```" + language + "[ \\t]*\\r?\\n([\\s\\S]*?)\\r?\\n?```", "i").exec(text);
  return match ? match[1]! : null;
}

/** The first fenced HTML and CSS of a reply, else the reply as plain text. */
export function designFromReply(text: string): { html: string; css: string } {
  const html = fenced(text, "html");
  if (html === null) return { html: `<article><pre>${escapeHtml(text)}</pre></article>`, css: REPLY_STYLE };
  return { html, css: fenced(text, "css") ?? "" };
}
