// A long document's top-level blocks are held in invisible groups of a few
// hundred: an edit then makes a new node of one group only, so the view looks
// into that group alone and the web engine lays out and paints it alone,
// instead of walking tens of thousands of blocks at every key. Short
// documents hold no groups. Groups are kept bounded after each change (one
// grown too long is split, a tiny one joins its neighbour, a long run of loose
// blocks is wrapped) in the same undo step as the change that needed it; the
// document's last block stays loose, so what follows it is decided as without
// groups. Keys that join across a group's edge first take the edge away. A
// loading document's blocks arrive already grouped (`inGroups`), so the view
// draws each of them once (those shown first twice).
import { Extension, type Command } from "@tiptap/core";
import { NodeRange, type Node as ProseMirrorNode, type NodeType, type ResolvedPos } from "@tiptap/pm/model";
import { Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from "@tiptap/pm/state";
import { joinPoint } from "@tiptap/pm/transform";
import { Decoration, DecorationSet, type EditorView } from "@tiptap/pm/view";
import { BLOCK_GROUP, isBlockGroup, sliceWithoutGroups, topBlockCount } from "../../model/markdown";

export interface BlockGroupOptions {
  /** Groups are made from this many top-level blocks on... */
  groupFrom: number;
  /** ...and taken away again below this many. */
  ungroupBelow: number;
  /** About how many blocks a group holds; it is split past twice this, joined below a quarter. */
  size: number;
}

export const BLOCK_GROUP_DEFAULTS: BlockGroupOptions = { groupFrom: 2000, ungroupBelow: 1000, size: 256 };

export const blockGroupsKey = new PluginKey("blockGroups");
// What a transaction that already keeps the groups in bounds says under the key.
const EDGE = "edge";
export const BUILT = "built";

// Each fix leaves no group out of bounds behind it, so a few rounds settle any document.
const MAX_ROUNDS = 64;

/** Positions of the document's children. */
function offsets(doc: ProseMirrorNode): number[] {
  const at: number[] = [];
  doc.forEach((_, offset) => at.push(offset));
  return at;
}

/** Chunk lengths of about `size` that add up to `length`, none much shorter than the others. */
function chunks(length: number, size: number): number[] {
  const count = Math.ceil(length / size);
  return Array.from({ length: count }, (_, index) => Math.floor(((index + 1) * length) / count) - Math.floor((index * length) / count));
}

/** Unwraps every group. */
function ungroupAll(tr: Transaction): void {
  const children = tr.doc.content.content;
  const at = offsets(tr.doc);
  // From the end: the positions before each lift stay as they were.
  for (let index = children.length - 1; index >= 0; index--) {
    const child = children[index]!;
    if (!isBlockGroup(child)) continue;
    const { doc } = tr;
    tr.lift(new NodeRange(doc.resolve(at[index]! + 1), doc.resolve(at[index]! + child.nodeSize - 1), 1), 0);
  }
}

/** Wraps the loose blocks `from` to `to` (child indices, `to` excluded) into groups of about `size`. */
export function wrapRun(tr: Transaction, type: NodeType, from: number, to: number, size: number): void {
  const at = offsets(tr.doc);
  const ends = [from];
  for (const length of chunks(to - from, size)) ends.push(ends.at(-1)! + length);
  for (let index = ends.length - 1; index > 0; index--) {
    const { doc } = tr;
    const start = at[ends[index - 1]!]!;
    const end = at[ends[index]! - 1]! + doc.child(ends[index]! - 1).nodeSize;
    tr.wrap(new NodeRange(doc.resolve(start), doc.resolve(end), 0), [{ type }]);
  }
}

/** Splits the group at `pos` into groups of about `size`. */
function splitGroup(tr: Transaction, pos: number, group: ProseMirrorNode, size: number): void {
  const cuts: number[] = [];
  let inner = pos + 1;
  let index = 0;
  for (const length of chunks(group.childCount, size)) {
    for (const stop = index + length; index < stop; index++) inner += group.child(index).nodeSize;
    if (index < group.childCount) cuts.push(inner);
  }
  for (let cut = cuts.length - 1; cut >= 0; cut--) tr.split(cuts[cut]!, 1);
}

/** Lifts the last block of the group at `pos` out of it. */
function liftLast(tr: Transaction, pos: number, group: ProseMirrorNode): void {
  const end = pos + group.nodeSize - 1;
  const { doc } = tr;
  tr.lift(new NodeRange(doc.resolve(end - group.lastChild!.nodeSize), doc.resolve(end), 1), 0);
}

/** One fix of the first thing out of bounds; false when nothing is. */
function fixOne(tr: Transaction, options: BlockGroupOptions): boolean {
  const { doc } = tr;
  const type = doc.type.schema.nodes[BLOCK_GROUP]!;
  const children = doc.content.content;
  const last = children.length - 1;
  if (isBlockGroup(children[last])) {
    liftLast(tr, doc.content.size - children[last]!.nodeSize, children[last]!);
    return true;
  }
  let pos = 0;
  let run = 0;
  for (let index = 0; index <= last; index++) {
    const child = children[index]!;
    if (!isBlockGroup(child)) {
      run++;
      // The last block stays loose.
      if ((index === last || isBlockGroup(children[index + 1])) && run - (index === last ? 1 : 0) > 2 * options.size) {
        wrapRun(tr, type, index + 1 - run, index === last ? last : index + 1, options.size);
        return true;
      }
      pos += child.nodeSize;
      continue;
    }
    run = 0;
    if (child.childCount > 2 * options.size) {
      splitGroup(tr, pos, child, options.size);
      return true;
    }
    const joinAt = !(child.childCount * 4 < options.size) ? null : isBlockGroup(children[index - 1]) ? pos : isBlockGroup(children[index + 1]) ? pos + child.nodeSize : null;
    if (joinAt !== null) {
      tr.join(joinAt);
      return true;
    }
    pos += child.nodeSize;
  }
  return false;
}

/** Blocks in groups of about `size`, none much shorter than the others. */
export function inGroups(blocks: readonly ProseMirrorNode[], type: NodeType, size: number): ProseMirrorNode[] {
  const groups: ProseMirrorNode[] = [];
  let from = 0;
  for (const length of chunks(blocks.length, size)) groups.push(type.create(null, blocks.slice(from, (from += length))));
  return groups;
}

/** The grouping an editor's document follows; null when it holds no groups. */
export function groupingOf(state: EditorState): { type: NodeType; options: BlockGroupOptions } | null {
  const options = blockGroupsKey.get(state)?.spec.options as BlockGroupOptions | undefined;
  const type = state.schema.nodes[BLOCK_GROUP];
  return options && type ? { type, options } : null;
}

/**
 * Adds to `tr` the steps that bring its document's groups within bounds:
 * none in a short document, groups of about `size` in a long one. False when
 * the document is as it should be.
 */
export function regroup(tr: Transaction, options: BlockGroupOptions = BLOCK_GROUP_DEFAULTS): boolean {
  const { doc } = tr;
  const grouped = doc.content.content.some(isBlockGroup);
  const count = topBlockCount(doc);
  if (!grouped && count < options.groupFrom) return false;
  if (grouped && count < options.ungroupBelow) {
    ungroupAll(tr);
    return true;
  }
  let changed = false;
  for (let round = 0; round < MAX_ROUNDS && fixOne(tr, options); round++) changed = true;
  return changed;
}

/** Lifts the top-level block around `$pos` (which stands in a group) out of its group. */
function liftBlockOut(tr: Transaction, $pos: ResolvedPos): Transaction {
  return tr.lift(new NodeRange($pos.doc.resolve($pos.before(2)), $pos.doc.resolve($pos.after(2)), 1), 0);
}

/**
 * The step that takes away the group edge a Backspace (or Delete) at the
 * caret would meet, so the key joins or deletes as without groups: two groups
 * become one; a block beside a group leaves it; the document's first block
 * leaves its group, so it stands first as without groups. Null away from an edge.
 */
export function openGroupEdge(state: EditorState, backward: boolean): Transaction | null {
  const { selection, doc } = state;
  const $pos = selection.$from;
  if (!selection.empty || !$pos.parent.isTextblock) return null;
  if ($pos.parentOffset !== (backward ? 0 : $pos.parent.content.size)) return null;
  const inGroup = $pos.depth >= 2 && isBlockGroup($pos.node(1));
  const top = inGroup ? 2 : 1;
  // The caret at the very start (end) of its top-level block.
  for (let depth = top; depth < $pos.depth; depth++) if ($pos.index(depth) !== (backward ? 0 : $pos.node(depth).childCount - 1)) return null;
  const index = $pos.index(0);
  const neighbour = doc.maybeChild(backward ? index - 1 : index + 1);
  const tr = state.tr;
  if (inGroup) {
    const group = $pos.node(1);
    if ($pos.index(1) !== (backward ? 0 : group.childCount - 1)) return null;
    if (isBlockGroup(neighbour)) return tr.join(backward ? $pos.before(1) : $pos.after(1));
    return liftBlockOut(tr, $pos);
  }
  if (!neighbour || !isBlockGroup(neighbour)) return null;
  // The neighbour group's block beside the caret leaves it.
  if (backward) {
    liftLast(tr, $pos.before(1) - neighbour.nodeSize, neighbour);
    return tr;
  }
  const start = $pos.after(1) + 1;
  return tr.lift(new NodeRange(doc.resolve(start), doc.resolve(start + neighbour.firstChild!.nodeSize), 1), 0);
}

/**
 * Steps that bring the blocks at both ends of a selection out of their
 * groups, so deleting or replacing it keeps, drops or merges the blocks at its
 * ends as without groups; null when both ends stand in one top-level node.
 */
export function openGroupRange(state: EditorState): Transaction | null {
  const { selection } = state;
  if (selection.empty || !(selection instanceof TextSelection)) return null;
  const { $from, $to } = selection;
  const grouped = ($pos: ResolvedPos) => $pos.depth >= 2 && isBlockGroup($pos.node(1));
  if ($from.index(0) === $to.index(0) || (!grouped($from) && !grouped($to))) return null;
  const tr = state.tr;
  // The end first: the positions before it stay as they were.
  if (grouped($to)) tr.lift(new NodeRange(tr.doc.resolve($to.start(1)), tr.doc.resolve($to.after(2)), 1), 0);
  if (grouped($from)) tr.lift(new NodeRange(tr.doc.resolve($from.before(2)), tr.doc.resolve($from.end(1)), 1), 0);
  return tr;
}

/**
 * The step a key needs before its handlers run, so they find the blocks
 * beside the caret where they would stand without groups; null when none:
 * - Backspace and Delete join across a group's edge;
 * - Tab at a block's start moves it into a list just before it;
 * - the arrows leave a code block for the block beside it (or make one
 *   before the document's first block);
 * - Enter in an empty block makes a new one: inside a group, the editor
 *   would only split the group (or lift the block out of it) instead.
 */
function edgeBeforeKey(state: EditorState, event: KeyboardEvent): Transaction | null {
  const modified = event.ctrlKey || event.metaKey || event.altKey;
  if (!state.selection.empty) return event.key === "Backspace" || event.key === "Delete" || event.key === "Enter" ? openGroupRange(state) : null;
  switch (event.key) {
    case "Backspace":
    case "Delete":
      return openGroupEdge(state, event.key === "Backspace");
    case "Tab":
      return modified || event.shiftKey ? null : openGroupEdge(state, true);
    case "ArrowUp":
    case "ArrowDown":
      return modified || event.shiftKey || !state.selection.$from.parent.type.spec.code ? null : openGroupEdge(state, event.key === "ArrowUp");
    case "Enter": {
      const { $from, empty } = state.selection;
      const emptyInGroup = empty && $from.depth === 2 && isBlockGroup($from.node(1)) && $from.parent.isTextblock && $from.parent.content.size === 0;
      return modified || event.shiftKey || !emptyInGroup || $from.parent.type.spec.code ? null : liftBlockOut(state.tr, $from);
    }
    default:
      return null;
  }
}

/**
 * The group that holds the caret, drawn whole wherever it is: the engine
 * leaves groups far from the screen undrawn, and the caret's place must
 * always be measurable (to scroll to it, or to a position just selected).
 */
function caretGroup(state: EditorState, previous: DecorationSet | null): DecorationSet {
  const { $head } = state.selection;
  if ($head.depth < 1 || !isBlockGroup($head.node(1))) return DecorationSet.empty;
  const from = $head.before(1);
  const to = from + $head.node(1).nodeSize;
  const kept = previous?.find(from, to).find((decoration) => decoration.from === from && decoration.to === to);
  return kept && previous ? previous : DecorationSet.create(state.doc, [Decoration.node(from, to, { class: "block-group--caret" })]);
}

const caretGroupKey = new PluginKey<DecorationSet>("caretGroup");

/** Applies a step that moves blocks out of groups or joins groups: no edit of the user's, nothing to undo or save. */
function openEdge(view: EditorView, tr: Transaction | null): void {
  if (tr) view.dispatch(tr.setMeta(blockGroupsKey, EDGE).setMeta("addToHistory", false).setMeta("preventUpdate", true));
}

/**
 * The joins of list items (Delete at a list's end): the join point is looked
 * for from the caret outwards, and past the top-level blocks it would find
 * a group beside a group or a block and join the blocks at their edge, far
 * from the caret. Without groups nothing is joined there.
 */
const joinItem = (direction: -1 | 1) => (): Command => ({ state, tr, dispatch }) => {
  const point = joinPoint(state.doc, state.selection.$from.pos, direction);
  if (point === undefined) return false;
  const $point = state.doc.resolve(point);
  if ($point.depth === 0 && (isBlockGroup($point.nodeBefore) || isBlockGroup($point.nodeAfter))) return false;
  // As the editor's own command: blocks the join cannot merge are no join.
  try {
    tr.join(point, 2);
  } catch {
    return false;
  }
  dispatch?.(tr);
  return true;
};

// After the editor's own commands, which it replaces.
const GroupedJoins = Extension.create({
  name: "groupedJoins",
  priority: 1,
  addCommands: () => ({ joinItemBackward: joinItem(-1), joinItemForward: joinItem(1) }),
});

export const BlockGroups = Extension.create<BlockGroupOptions>({
  name: "blockGroups",
  addExtensions: () => [GroupedJoins],
  // Its keys go first: the edge is gone before any other key handler looks.
  priority: 9000,
  addOptions: () => ({ ...BLOCK_GROUP_DEFAULTS }),
  addProseMirrorPlugins() {
    const options = this.options;
    return [
      new Plugin<DecorationSet>({
        key: caretGroupKey,
        state: {
          init: (_, state) => caretGroup(state, null),
          apply: (tr, previous, _before, state) => caretGroup(state, tr.docChanged ? previous.map(tr.mapping, tr.doc) : previous),
        },
        props: { decorations: (state) => caretGroupKey.getState(state) },
      }),
      new Plugin({
        key: blockGroupsKey,
        options,
        appendTransaction(transactions, _before, state) {
          // Steps of a loading document bring their blocks grouped (BUILT): its last step is checked.
          if (!transactions.some((tr) => tr.docChanged) || transactions.some((tr) => [EDGE, BUILT].includes(tr.getMeta(blockGroupsKey)))) return null;
          const tr = state.tr;
          // Left to the history as part of the change it follows (none of an
          // untracked one): undone and redone with it, never rebased over,
          // which could put an undone change's content in the wrong place.
          return regroup(tr, options) ? tr.setMeta(blockGroupsKey, "regroup") : null;
        },
        props: {
          // Copied, dragged and pasted content never holds groups: it may land where none can stand.
          transformCopied: (slice) => sliceWithoutGroups(slice),
          transformPasted: (slice) => sliceWithoutGroups(slice),
          handleKeyDown(view, event) {
            openEdge(view, edgeBeforeKey(view.state, event));
            return false;
          },
          // Typed text replaces the selection (the editor types itself in a long document, on the key press).
          handleKeyPress(view, event) {
            if (event.charCode >= 0x20 && !event.ctrlKey && !event.metaKey) openEdge(view, openGroupRange(view.state));
            return false;
          },
          handlePaste(view) {
            openEdge(view, openGroupRange(view.state));
            return false;
          },
          handleDOMEvents: {
            cut(view) {
              openEdge(view, openGroupRange(view.state));
              return false;
            },
          },
        },
      }),
    ];
  },
});
