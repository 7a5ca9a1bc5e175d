// Where a caret in the raw text falls in the visual document.
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { parseMarkdown } from "../../model/markdown";

/**
 * The visual position after the text in front of the raw caret: the end of
 * the last text block that text reads as. Markup the prefix cuts short (an
 * unclosed `**`) can shift it within its block, never out of the document.
 */
export function visualPosAtRawOffset(doc: ProseMirrorNode, text: string, offset: number): number {
  const prefix = parseMarkdown(text.slice(0, offset), doc.type.schema);
  let end = 0;
  prefix.descendants((node, pos) => {
    if (node.isTextblock) end = pos + 1 + node.content.size;
  });
  return Math.min(end, doc.content.size);
}
