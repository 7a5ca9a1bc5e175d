// Writes a long document block by block, reusing the Markdown of blocks that did
// not change (ProseMirror keeps the identity of untouched nodes between edits).
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { serializeMarkdown } from "./writer";

export const INCREMENTAL_MIN_BLOCKS = 32;

/** A document's Markdown; long documents are written block by block, in linear time. */
export function writeMarkdown(doc: ProseMirrorNode): string {
  return new IncrementalMarkdownWriter().write(doc);
}

export class IncrementalMarkdownWriter {
  private blocks = new WeakMap<ProseMirrorNode, string>();
  private separators = new WeakMap<ProseMirrorNode, WeakMap<ProseMirrorNode, string>>();

  write(doc: ProseMirrorNode): string {
    if (doc.childCount < INCREMENTAL_MIN_BLOCKS) return serializeMarkdown(doc);
    return this.writeByBlocks(doc) ?? serializeMarkdown(doc);
  }

  /**
   * Writes blocks `from` to `to` (and what stands between neighbours among
   * them) ahead of a whole write, which then reuses them: a long document can
   * be written a slice at a time while the page is idle.
   */
  prepare(doc: ProseMirrorNode, from: number, to: number): void {
    if (doc.childCount < INCREMENTAL_MIN_BLOCKS) return;
    const children = doc.content.content;
    for (let index = from; index < Math.min(to, children.length); index++) {
      if (this.blockText(children[index], doc) === "" || index === 0) continue;
      if (this.blockText(children[index - 1], doc) !== "") this.separator(children.slice(index - 1, index + 1), doc);
    }
  }

  private blockText(block: ProseMirrorNode, doc: ProseMirrorNode): string {
    let text = this.blocks.get(block);
    if (text === undefined) {
      text = serializeMarkdown(doc.type.create(null, block));
      this.blocks.set(block, text);
    }
    return text;
  }

  /** What stands between two blocks; null when their texts do not frame the pair's text. */
  private separator(blocks: ProseMirrorNode[], doc: ProseMirrorNode): string | null {
    const first = blocks[0];
    const last = blocks[blocks.length - 1];
    // Empty blocks between the two still decide what the writer puts between them.
    const cacheable = blocks.length === 2;
    const cached = cacheable ? this.separators.get(first)?.get(last) : undefined;
    if (cached !== undefined) return cached;
    const pair = serializeMarkdown(doc.type.create(null, blocks));
    const head = this.blockText(first, doc);
    const tail = this.blockText(last, doc);
    if (pair.length < head.length + tail.length || !pair.startsWith(head) || !pair.endsWith(tail)) return null;
    const between = pair.slice(head.length, pair.length - tail.length);
    if (cacheable) {
      const byFirst = this.separators.get(first) ?? new WeakMap<ProseMirrorNode, string>();
      byFirst.set(last, between);
      this.separators.set(first, byFirst);
    }
    return between;
  }

  private writeByBlocks(doc: ProseMirrorNode): string | null {
    const children = doc.content.content;
    const firstIndex = children.findIndex((block) => this.blockText(block, doc) !== "");
    if (firstIndex < 0) return serializeMarkdown(doc);
    const leading = serializeMarkdown(doc.type.create(null, children.slice(0, firstIndex + 1)));
    if (!leading.endsWith(this.blockText(children[firstIndex], doc))) return null;
    let out = leading;
    let previous = firstIndex;
    for (let index = firstIndex + 1; index < children.length; index++) {
      const text = this.blockText(children[index], doc);
      if (text === "") continue;
      const between = this.separator(children.slice(previous, index + 1), doc);
      if (between === null) return null;
      out += between + text;
      previous = index;
    }
    return out;
  }
}
