// Writes a long document block by block, reusing the Markdown of blocks that did
// not change (ProseMirror keeps the identity of untouched nodes between edits).
// After an edit only the changed blocks are written again: the text of the last
// write is kept with where each of the document's children (a block, or a
// group of blocks) has its part of it end, and the parts before and after the
// change are taken from it as they stand. A long document's blocks sit in
// groups, so an edit looks at the changed group's blocks and at one entry per
// group, and a key press in a long document costs about as much as in a short
// one. A write with nothing to reuse is one pass of the serializer over the
// blocks, which can be taken a few blocks at a time ahead of the first edit.
// The text is kept as the last whole write changed in one place, so taking
// the parts of the last text never copies that text whole.
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { isBlockGroup, topBlockCount } from "./blockGroups";
import { SplicedText } from "./splicedText";
import { markdownSerializerState, serializeMarkdown } from "./writer";

/**
 * A write's text, the document's children it was written from, and for each
 * child where its part of the text ends and where the part of its first block
 * that writes anything ends (its end when none does).
 */
interface Written {
  children: readonly ProseMirrorNode[];
  text: SplicedText;
  ends: Int32Array;
  firstEnds: Int32Array;
}

/** The blocks a child of the document stands for: a group's, or the block itself. */
const blocksOf = (child: ProseMirrorNode): readonly ProseMirrorNode[] => (isBlockGroup(child) ? child.content.content : [child]);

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
  readonly children: readonly ProseMirrorNode[];
  readonly blockCount: number;
  private readonly ends: Int32Array;
  private readonly firstEnds: Int32Array;
  private readonly state = markdownSerializerState();
  private readonly done: string[] = [];
  private doneLength = 0;
  // The next block to write: its child, its place in the child and in the document.
  private child = 0;
  private inner = 0;
  private next = 0;
  private childStart = 0;

  constructor(readonly doc: ProseMirrorNode) {
    this.children = doc.content.content;
    this.blockCount = topBlockCount(doc);
    this.ends = new Int32Array(this.children.length);
    this.firstEnds = new Int32Array(this.children.length).fill(-1);
  }

  /** Writes up to `count` more blocks; true once every block is written. */
  step(count: number): boolean {
    const { state, children, doc } = this;
    const stop = Math.min(this.blockCount, this.next + count);
    for (; this.next < stop; this.next++) {
      const blocks = blocksOf(children[this.child]);
      state.render(blocks[this.inner], doc, this.next);
      const end = this.doneLength + state.out.length;
      if (this.firstEnds[this.child] < 0 && end > this.childStart) this.firstEnds[this.child] = end;
      if (++this.inner === blocks.length) {
        this.ends[this.child] = end;
        if (this.firstEnds[this.child] < 0) this.firstEnds[this.child] = end;
        this.childStart = end;
        this.child++;
        this.inner = 0;
      }
      if (state.out.length > 2 * KEPT_TAIL) {
        const cut = state.out.length - KEPT_TAIL;
        this.done.push(state.out.slice(0, cut));
        this.doneLength += cut;
        state.out = state.out.slice(cut);
      }
    }
    return this.next === this.blockCount;
  }

  written(): Written {
    return { children: this.children, text: SplicedText.of(this.done.join("") + this.state.out), ends: this.ends, firstEnds: this.firstEnds };
  }
}

export class IncrementalMarkdownWriter {
  private blocks = new WeakMap<ProseMirrorNode, string>();
  private separators = new WeakMap<ProseMirrorNode, WeakMap<ProseMirrorNode, string>>();

  private last: Written | null = null;
  private pass: BlockPass | null = null;
  private looked = 0;

  /** How many blocks the writes after edits looked at so far: an edit's share follows its group's size. */
  get blocksLookedAt(): number {
    return this.looked;
  }

  write(doc: ProseMirrorNode): string {
    if (topBlockCount(doc) < INCREMENTAL_MIN_BLOCKS) {
      this.last = this.pass = null;
      return serializeMarkdown(doc);
    }
    // A pass begun ahead is for this write only; another document drops it.
    if (this.pass && this.pass.doc !== doc) this.pass = null;
    this.last = (!this.pass && this.last && this.writeByChildren(doc, this.last)) || this.writeInOnePass(doc);
    return this.last.text.text;
  }

  /**
   * Writes up to `count` more blocks of `doc` ahead of its write, which then
   * takes what was written: a long document can be written a slice at a time
   * while the page is idle. True once nothing is left to write.
   */
  prepare(doc: ProseMirrorNode, count: number): boolean {
    if (topBlockCount(doc) < INCREMENTAL_MIN_BLOCKS || this.last?.children === doc.content.content) return true;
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
    pass.step(pass.blockCount);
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
   * The last block before the document's child `index` that writes anything,
   * with the empty blocks after it; when none writes anything, all the blocks
   * before, and `written` false.
   */
  private runBefore(children: readonly ProseMirrorNode[], index: number, doc: ProseMirrorNode): { run: ProseMirrorNode[]; written: boolean } {
    const behind: ProseMirrorNode[] = [];
    for (let child = index - 1; child >= 0; child--) {
      const blocks = blocksOf(children[child]);
      for (let inner = blocks.length - 1; inner >= 0; inner--) {
        this.looked++;
        behind.push(blocks[inner]);
        if (this.blockText(blocks[inner], doc) !== "") return { run: behind.reverse(), written: true };
      }
    }
    return { run: behind.reverse(), written: false };
  }

  /**
   * A block's part of the text is the separator after the last block before
   * it that writes anything and its own text (the first such block's part is
   * everything up to its end, written together); an empty block has none. The
   * parts of unchanged children before the change, and those after the first
   * written block of the first unchanged child behind it that writes anything,
   * are those of the last write. Null when the change is better written in
   * one pass, or the texts do not frame each other.
   */
  private writeByChildren(doc: ProseMirrorNode, last: Written): Written | null {
    const children = doc.content.content;
    const old = last.children;
    const count = children.length;
    const common = Math.min(old.length, count);
    let from = 0;
    let kept = 0;
    while (from < common && old[from] === children[from]) from++;
    if (from === old.length && from === count) return last;
    while (kept < common - from && old[old.length - 1 - kept] === children[count - 1 - kept]) kept++;
    if ((count - from - kept) * REWRITE_SHARE > count) return null;
    const ends = new Int32Array(count);
    const firstEnds = new Int32Array(count);
    if (from > 0) {
      ends.set(last.ends.subarray(0, from));
      firstEnds.set(last.firstEnds.subarray(0, from));
    }
    // The new text is the last one from `start` on replaced by `added`.
    const start = from > 0 ? last.ends[from - 1] : 0;
    let added = "";
    let { run, written } = this.runBefore(children, from, doc);
    const keptFrom = count - kept;
    const shift = old.length - count;
    for (let index = from; index < count; index++) {
      let first = true;
      for (const block of blocksOf(children[index])) {
        this.looked++;
        const own = this.blockText(block, doc);
        run.push(block);
        if (own === "") continue;
        const part = written ? this.separator(run, doc) : this.leading(run, own, doc);
        if (part === null) return null;
        added += written ? part + own : part;
        written = true;
        run = [block];
        if (!first) continue;
        first = false;
        firstEnds[index] = start + added.length;
        if (index < keptFrom) continue;
        // What follows is as the last write had it, moved by the change in length.
        const delta = start + added.length - last.firstEnds[index + shift];
        for (let rest = index; rest < count; rest++) {
          ends[rest] = last.ends[rest + shift] + delta;
          if (rest > index) firstEnds[rest] = last.firstEnds[rest + shift] + delta;
        }
        return { children, text: last.text.splice(start, last.firstEnds[index + shift], added), ends, firstEnds };
      }
      ends[index] = start + added.length;
      if (first) firstEnds[index] = start + added.length;
    }
    return written ? { children, text: last.text.splice(start, last.text.length, added), ends, firstEnds } : null;
  }

  /** The text up to the first non-empty block's end; null when it does not end with that block's text. */
  private leading(blocks: ProseMirrorNode[], own: string, doc: ProseMirrorNode): string | null {
    const leading = serializeMarkdown(doc.type.create(null, blocks));
    return leading.endsWith(own) ? leading : null;
  }
}
