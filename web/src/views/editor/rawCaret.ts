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

/**
 * Whether keys typed at the raw caret would land the same once the visual
 * editor takes over. A paragraph keeps no spaces or tabs at its end and no
 * line the caret has just opened, so after "plain " the next key would join
 * "plain"; the raw text stays until the caret follows something else.
 */
export function visualKeepsTypingAt(text: string, offset: number): boolean {
  return offset === 0 || !/[ \t\r\n]/.test(text[offset - 1]);
}
