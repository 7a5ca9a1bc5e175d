// Markdown text → the visual editor's document.
import MarkdownIt from "markdown-it";
import { DOMParser as ProseMirrorDOMParser, type Node as ProseMirrorNode, type Schema, type Slice } from "@tiptap/pm/model";
import { findProtectedRanges } from "./analysis";
import { MARKER_COMMENT, markerHtml, markerKind, type MarkerType } from "./pageMarkers";
import { documentFromTokens } from "./tokenReader";

// Raw HTML is allowed in documents; markdown-it's own link validation stays on.
const markdown = new MarkdownIt({ html: true, linkify: true, breaks: false });

// markdown-it ends code text with the fence's line break; the document's code text has none.
for (const rule of ["fence", "code_block"] as const) {
  const render = markdown.renderer.rules[rule]!;
  markdown.renderer.rules[rule] = (tokens, index, options, env, self) => {
    tokens[index].content = tokens[index].content.replace(/\n$/, "");
    return render(tokens, index, options, env, self);
  };
}

/**
 * Replaces page-marker comments outside fences and code spans by their HTML
 * form. The fences and code spans are looked for only once a marker is found:
 * most texts hold none, and a long one is read in many pieces.
 */
export function withMarkerHtml(text: string): string {
  let protectedRanges: [number, number][] | null = null;
  return text.replace(MARKER_COMMENT, (comment, _lead, type: MarkerType, id: string, name: string, _trail, offset: number) => {
    protectedRanges ??= findProtectedRanges(text);
    return protectedRanges.some(([start, end]) => offset < end && offset + comment.length > start) ? comment : markerHtml(markerKind(type), id.trim(), name.trim());
  });
}

export function markdownToHtml(text: string): string {
  return markdown.render(withMarkerHtml(text));
}

/**
 * HTML placed in a detached document, where scripts never run, images never
 * load and no handler ever fires; the live page never sees it.
 */
function inertContainer(html: string): HTMLElement {
  const container = document.implementation.createHTMLDocument("").createElement("div");
  container.innerHTML = html;
  return container;
}

export function parseInertHtml(html: string, schema: Schema): ProseMirrorNode {
  return ProseMirrorDOMParser.fromSchema(schema).parse(inertContainer(html));
}

/** markdown-it's tokens for a text, page markers already in their HTML form. */
export function markdownTokens(text: string): ReturnType<MarkdownIt["parse"]> {
  return markdown.parse(withMarkerHtml(text), {});
}

/**
 * Reads Markdown as a whole document: an empty text is one empty paragraph.
 * Nodes are built from the tokens where they can be; the HTML route reads
 * what they cannot (raw HTML, images…), with the same result.
 */
export function parseMarkdown(text: string, schema: Schema): ProseMirrorNode {
  if (!text) return schema.topNodeType.createAndFill()!;
  return documentFromTokens(markdownTokens(text), schema) ?? parseInertHtml(markdownToHtml(text), schema);
}

/** Reads Markdown as content to insert at a selection. */
export function parseMarkdownSlice(text: string, schema: Schema): Slice {
  return ProseMirrorDOMParser.fromSchema(schema).parseSlice(inertContainer(markdownToHtml(text)));
}
