// Writes a long document block by block, reusing the Markdown of blocks that did
// not change (ProseMirror keeps the identity of untouched nodes between edits).
// After an edit only the changed blocks are written again: the text of the last
// write is kept with where each block's part of it ends, and the parts before
// and after the change are taken from it as they stand, so a key press in a
// long document costs about as much as in a short one.
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { serializeMarkdown } from "./writer";

/** A write's text, the blocks it was written from, and where each block's part of the text ends. */
interface Written {
  blocks: readonly ProseMirrorNode[];
  text: string;
  ends: Int32Array;
}

export const INCREMENTAL_MIN_BLOCKS = 32;

/** A document's Markdown; long documents are written block by block, in linear time. */
export function writeMarkdown(doc: ProseMirrorNode): string {
  return new IncrementalMarkdownWriter().write(doc);
}

export class IncrementalMarkdownWriter {
  private blocks = new WeakMap<ProseMirrorNode, string>();
  private separators = new WeakMap<ProseMirrorNode, WeakMap<ProseMirrorNode, string>>();

  private last: Written | null = null;

  write(doc: ProseMirrorNode): string {
    this.last = doc.childCount < INCREMENTAL_MIN_BLOCKS ? null : this.writeByBlocks(doc);
    return this.last?.text ?? serializeMarkdown(doc);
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

  /**
   * A block's part of the text is the separator after the last non-empty block
   * before it and its own text (the first non-empty block's part is everything
   * up to its end, written together); an empty block has none. The parts of
   * unchanged blocks before the change, and after the first non-empty unchanged
   * block behind it, are those of the last write.
   */
  private writeByBlocks(doc: ProseMirrorNode): Written | null {
    const blocks = doc.content.content;
    const last = this.last;
    let from = 0;
    let kept = 0;
    if (last) {
      const old = last.blocks;
      const common = Math.min(old.length, blocks.length);
      while (from < common && old[from] === blocks[from]) from++;
      if (from === old.length && from === blocks.length) return last;
      while (kept < common - from && old[old.length - 1 - kept] === blocks[blocks.length - 1 - kept]) kept++;
    }
    const ends = new Int32Array(blocks.length);
    if (last && from > 0) ends.set(last.ends.subarray(0, from));
    let text = last && from > 0 ? last.text.slice(0, last.ends[from - 1]) : "";
    let previous = from - 1;
    while (previous >= 0 && this.blockText(blocks[previous], doc) === "") previous--;
    const keptFrom = blocks.length - kept;
    for (let index = from; index < blocks.length; index++) {
      const own = this.blockText(blocks[index], doc);
      if (own !== "") {
        const part = previous < 0 ? this.leading(blocks.slice(0, index + 1), own, doc) : this.separator(blocks.slice(previous, index + 1), doc);
        if (part === null) return null;
        text += previous < 0 ? part : part + own;
        previous = index;
      }
      ends[index] = text.length;
      if (own === "" || index < keptFrom || !last) continue;
      // What follows is as the last write had it, moved by the change in length.
      const shift = last.blocks.length - blocks.length;
      const delta = text.length - last.ends[index + shift];
      for (let rest = index + 1; rest < blocks.length; rest++) ends[rest] = last.ends[rest + shift] + delta;
      return { blocks, text: text + last.text.slice(last.ends[index + shift]), ends };
    }
    return previous < 0 ? null : { blocks, text, ends };
  }

  /** The text up to the first non-empty block's end; null when it does not end with that block's text. */
  private leading(blocks: ProseMirrorNode[], own: string, doc: ProseMirrorNode): string | null {
    const leading = serializeMarkdown(doc.type.create(null, blocks));
    return leading.endsWith(own) ? leading : null;
  }
}
