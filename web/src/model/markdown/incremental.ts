// Writes a long document block by block, reusing the Markdown of blocks that did
// not change (ProseMirror keeps the identity of untouched nodes between edits).
// After an edit only the changed blocks are written again: the text of the last
// write is kept with where each block's part of it ends, and the parts before
// and after the change are taken from it as they stand, so a key press in a
// long document costs about as much as in a short one. A write with nothing to
// reuse is one pass of the serializer over the blocks, which can be taken a
// few blocks at a time ahead of the first edit.
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { topBlockCount, topBlocks } from "./blockGroups";
import { markdownSerializerState, serializeMarkdown } from "./writer";

/** A write's text, the blocks it was written from, and where each block's part of the text ends. */
interface Written {
  blocks: readonly ProseMirrorNode[];
  text: string;
  ends: Int32Array;
}

export const INCREMENTAL_MIN_BLOCKS = 32;
// The serializer checks only the last characters of its text (is it at a line
// start, does an exclamation mark come before a link), so what lies further
// back is moved out of its state: a long text is then never flattened again.
const KEPT_TAIL = 256;
// A change that touches more blocks than this share is written in one pass.
const REWRITE_SHARE = 4;

/** A document's Markdown; long documents are written block by block, in linear time. */
export function writeMarkdown(doc: ProseMirrorNode): string {
  return new IncrementalMarkdownWriter().write(doc);
}

/**
 * One pass of the serializer over a document's blocks, as its whole write
 * makes it, that can stop after any block and go on later. A block's part ends
 * where the block's writing stopped: the serializer puts what stands between
 * two blocks before the second, and a block that alone writes nothing (an
 * empty one) writes nothing among others either.
 */
class BlockPass {
  readonly blocks: readonly ProseMirrorNode[];
  private readonly ends: Int32Array;
  private readonly state = markdownSerializerState();
  private readonly done: string[] = [];
  private doneLength = 0;
  private next = 0;

  constructor(readonly doc: ProseMirrorNode) {
    this.blocks = topBlocks(doc);
    this.ends = new Int32Array(this.blocks.length);
  }

  /** Writes up to `count` more blocks; true once every block is written. */
  step(count: number): boolean {
    const { state, blocks, doc } = this;
    const stop = Math.min(blocks.length, this.next + count);
    for (; this.next < stop; this.next++) {
      state.render(blocks[this.next], doc, this.next);
      this.ends[this.next] = this.doneLength + state.out.length;
      if (state.out.length > 2 * KEPT_TAIL) {
        const cut = state.out.length - KEPT_TAIL;
        this.done.push(state.out.slice(0, cut));
        this.doneLength += cut;
        state.out = state.out.slice(cut);
      }
    }
    return this.next === blocks.length;
  }

  written(): Written {
    return { blocks: this.blocks, text: this.done.join("") + this.state.out, ends: this.ends };
  }
}

export class IncrementalMarkdownWriter {
  private blocks = new WeakMap<ProseMirrorNode, string>();
  private separators = new WeakMap<ProseMirrorNode, WeakMap<ProseMirrorNode, string>>();

  private last: Written | null = null;
  private pass: BlockPass | null = null;

  write(doc: ProseMirrorNode): string {
    if (topBlockCount(doc) < INCREMENTAL_MIN_BLOCKS) {
      this.last = this.pass = null;
      return serializeMarkdown(doc);
    }
    // A pass begun ahead is for this write only; another document drops it.
    if (this.pass && this.pass.doc !== doc) this.pass = null;
    this.last = (!this.pass && this.last && this.writeByBlocks(doc, this.last)) || this.writeInOnePass(doc);
    return this.last.text;
  }

  /**
   * Writes up to `count` more blocks of `doc` ahead of its write, which then
   * takes what was written: a long document can be written a slice at a time
   * while the page is idle. True once nothing is left to write.
   */
  prepare(doc: ProseMirrorNode, count: number): boolean {
    if (topBlockCount(doc) < INCREMENTAL_MIN_BLOCKS || this.last?.blocks === topBlocks(doc)) return true;
    if (this.pass?.doc !== doc) this.pass = new BlockPass(doc);
    if (!this.pass.step(count)) return false;
    this.last = this.pass.written();
    this.pass = null;
    return true;
  }

  /** The rest of the pass begun ahead, else a whole pass. */
  private writeInOnePass(doc: ProseMirrorNode): Written {
    const pass = this.pass ?? new BlockPass(doc);
    this.pass = null;
    pass.step(pass.blocks.length);
    return pass.written();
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
   * block behind it, are those of the last write. Null when the change is
   * better written in one pass, or the texts do not frame each other.
   */
  private writeByBlocks(doc: ProseMirrorNode, last: Written): Written | null {
    const blocks = topBlocks(doc);
    const old = last.blocks;
    const common = Math.min(old.length, blocks.length);
    let from = 0;
    let kept = 0;
    while (from < common && old[from] === blocks[from]) from++;
    if (from === old.length && from === blocks.length) return last;
    while (kept < common - from && old[old.length - 1 - kept] === blocks[blocks.length - 1 - kept]) kept++;
    if ((blocks.length - from - kept) * REWRITE_SHARE > blocks.length) return null;
    const ends = new Int32Array(blocks.length);
    if (from > 0) ends.set(last.ends.subarray(0, from));
    let text = from > 0 ? last.text.slice(0, last.ends[from - 1]) : "";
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
      if (own === "" || index < keptFrom) continue;
      // What follows is as the last write had it, moved by the change in length.
      const shift = old.length - blocks.length;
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
