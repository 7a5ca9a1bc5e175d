// Decorations drawn from some of a document's nodes (code blocks, tables),
// kept across changes: an edit touches a few top-level blocks, so only those
// are looked at again, and the others' decorations are moved with the change.
// Looking at every node after each key press cost a long document tens of
// milliseconds per plugin.
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import type { Transaction } from "@tiptap/pm/state";
import type { Decoration, DecorationSet } from "@tiptap/pm/view";
import { isBlockGroup } from "../../model/markdown";

/**
 * The top-level blocks that differ between two documents: those from index
 * `start` on, up to the last `kept` blocks, which both documents share.
 */
export function changedBlocks(before: ProseMirrorNode, after: ProseMirrorNode): { start: number; kept: number } | null {
  if (before === after) return null;
  const old = before.content.content;
  const now = after.content.content;
  const common = Math.min(old.length, now.length);
  let start = 0;
  while (start < common && old[start] === now[start]) start++;
  let kept = 0;
  while (kept < common - start && old[old.length - 1 - kept] === now[now.length - 1 - kept]) kept++;
  return { start, kept };
}

/**
 * The stretch of `after` that differs from `before`: from the first top-level
 * block that is not the same node to the end of the last one (looking into a
 * group when only that group changed; `base` is where the nodes' content starts). Unchanged nodes
 * keep their identity, so this holds every change, of text, marks or attributes.
 */
export function changedStretch(before: ProseMirrorNode, after: ProseMirrorNode, base = 0): { from: number; to: number } | null {
  const blocks = changedBlocks(before, after);
  if (!blocks) return null;
  const now = after.content.content;
  const old = before.content.content;
  const { start, kept } = blocks;
  // Sizes are summed over the changed blocks and the shorter unchanged side only:
  // a key press changes one block of thousands, anywhere in the document.
  const sum = (from: number, to: number) => {
    let size = 0;
    for (let index = from; index < to; index++) size += now[index]!.nodeSize;
    return size;
  };
  const changed = sum(start, now.length - kept);
  const from = start <= kept ? sum(0, start) : after.content.size - sum(now.length - kept, now.length) - changed;
  // One group changed for another: the change lies within it.
  const single = now.length - kept - start === 1 && old.length - kept - start === 1;
  if (single && isBlockGroup(now[start]) && isBlockGroup(old[start])) return changedStretch(old[start]!, now[start]!, base + from + 1);
  return { from: base + from, to: base + from + changed };
}

/**
 * The decorations after `tr`: the previous ones moved through it, with those of
 * the changed stretch drawn again by `draw` (which gives the decorations of the
 * nodes between two positions, each drawn whole).
 */
export function redrawChanged(previous: DecorationSet, tr: Transaction, draw: (doc: ProseMirrorNode, from: number, to: number) => Decoration[]): DecorationSet {
  const stretch = changedStretch(tr.before, tr.doc);
  if (!stretch) return previous;
  const moved = previous.map(tr.mapping, tr.doc);
  const stale = moved.find(stretch.from, stretch.to, () => true).filter((decoration) => decoration.from >= stretch.from && decoration.to <= stretch.to);
  return moved.remove(stale).add(tr.doc, draw(tr.doc, stretch.from, stretch.to));
}
