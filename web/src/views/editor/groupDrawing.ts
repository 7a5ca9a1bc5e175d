// The groups a long document's loading appends are drawn as empty boxes of
// about their height until they near the screen (or hold an end of the
// selection); then their blocks are drawn, and stay. Building the view's
// elements for blocks nobody sees, and the engine styling them, took most of
// the time such a document took to load. Only the drawing waits: the
// document stays whole, so saving, undo, selection and copying act on all of
// it as before. Once it has loaded, the groups left are drawn in idle time:
// screen readers and the engine's caret moves know only the drawn ones.
import { Extension } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, Selection, TextSelection, type EditorState, type Transaction } from "@tiptap/pm/state";
import { Decoration, DecorationSet, type EditorView, type NodeView } from "@tiptap/pm/view";
import { BLOCK_GROUP, isBlockGroup } from "../../model/markdown";
import { PauseWatch, type IdleDeadline, type IdleSlices } from "./idleSlices";
import { revealPlace } from "./revealPlace";
import { dispatchUnanchored } from "./unanchoredDispatch";

export const groupDrawingKey = new PluginKey<DecorationSet>("groupDrawing");

/** The scrolling area the editor sits in: what "near the screen" is measured against. */
export const SCROLL_AREA = ".markdown-editor-scroll";
// Groups this close to the visible area, in its heights above and below, are drawn.
const AHEAD = "200% 0px";
// The estimated height: a line of text, the gap after a block, and the characters a line holds.
const LINE_PX = 26;
const GAP_PX = 16;
const LINE_CHARS = 90;

const UNDRAWN = { undrawn: true };

type Meta = { undrawnFrom: number } | { draw: readonly number[] };

/** Has the groups `tr` holds from `from` on drawn only once they near the screen. */
export function drawWhenNear(tr: Transaction, from: number): Transaction {
  return tr.setMeta(groupDrawingKey, { undrawnFrom: from } satisfies Meta);
}

/** About how tall a group's blocks are drawn. */
export function estimatedHeight(group: ProseMirrorNode): number {
  let lines = 0;
  group.descendants((node) => {
    if (!node.isTextblock) return true;
    lines += Math.max(1, Math.ceil(node.textContent.length / LINE_CHARS));
    return false;
  });
  return group.childCount * GAP_PX + lines * LINE_PX;
}

function hasGroups(doc: ProseMirrorNode): boolean {
  let found = false;
  doc.forEach((child) => void (found ||= isBlockGroup(child)));
  return found;
}

const isUndrawn = (decorations: readonly Decoration[]) => decorations.some((decoration) => decoration.spec === UNDRAWN);

/** Marks for the groups of `doc` from `from` on. */
function marksFrom(doc: ProseMirrorNode, from: number): Decoration[] {
  const marks: Decoration[] = [];
  doc.forEach((child, offset) => {
    if (offset >= from && isBlockGroup(child)) marks.push(Decoration.node(offset, offset + child.nodeSize, {}, UNDRAWN));
  });
  return marks;
}

/**
 * The marks that still stand each on a whole group, with neither end of the
 * selection inside it: a group split, joined or replaced is drawn, and so is
 * the selection's, so the caret's place can always be shown and measured.
 */
function inPlace(marks: DecorationSet, state: EditorState, docChanged: boolean): DecorationSet {
  const { anchor, head } = state.selection;
  const wrong = (docChanged ? marks.find() : [...marks.find(anchor, anchor), ...marks.find(head, head)]).filter((mark) => {
    const node = state.doc.nodeAt(mark.from);
    const holds = (pos: number) => pos > mark.from && pos < mark.to;
    return !node || !isBlockGroup(node) || mark.from + node.nodeSize !== mark.to || holds(anchor) || holds(head);
  });
  return wrong.length > 0 ? marks.remove(wrong) : marks;
}

// Groups drawn in one slice of idle time at most: a group holds blocks
// enough for a slice on its own, so a key pressed meanwhile waits for little.
const GROUPS_PER_SLICE = 2;
/**
 * Reads what the engine changed that the editor has not read yet: a caret it
 * has just moved would be put back by a redraw, and typing moves the groups after it.
 */
function readPending(view: EditorView): void {
  (view as unknown as { domObserver: { flush(): void } }).domObserver.flush();
}

const drawMeta = (state: EditorState, draw: readonly number[]) => state.tr.setMeta(groupDrawingKey, { draw } satisfies Meta).setMeta("addToHistory", false);

/** The undrawn group nearest the visible part of the scrolling area (the first when nothing is laid out). */
function nearest(view: EditorView, marks: readonly Decoration[], scroller: Element | null): Decoration {
  if (!scroller) return marks[0]!;
  const { top, bottom } = scroller.getBoundingClientRect();
  let best = marks[0]!;
  let least = Infinity;
  for (const mark of marks) {
    const box = (view.nodeDOM(mark.from) as Element | null)?.getBoundingClientRect();
    const distance = box ? Math.max(0, top - box.bottom, box.top - bottom) : Infinity;
    if (distance < least) [best, least] = [mark, distance];
  }
  return best;
}

/**
 * Draws one group; one above the visible part takes its own height in place
 * of the estimate, and the area scrolls by the difference, so what the
 * reader sees stays where it was (the view's own keeping of its place, which
 * lays the whole document out twice, is not needed).
 */
function drawKeepingPlace(view: EditorView, mark: Decoration, scroller: HTMLElement | null): void {
  const before = view.nodeDOM(mark.from) as Element | null;
  const box = before?.getBoundingClientRect();
  const above = scroller && box && box.bottom <= scroller.getBoundingClientRect().top ? { top: scroller.scrollTop, height: box.height } : null;
  dispatchUnanchored(view, drawMeta(view.state, [mark.from]));
  const drawn = view.nodeDOM(mark.from) as Element | null;
  if (above && drawn) scroller!.scrollTop = above.top + drawn.getBoundingClientRect().height - above.height;
}

/**
 * Draws the groups still undrawn in slices of `idle` time, nearest the
 * visible area first, a few per slice once the user has paused anywhere in
 * the window, while `live` holds and any is left.
 */
export function drawInIdle(view: EditorView, idle: IdleSlices, live: () => boolean): void {
  const pause = new PauseWatch(view.dom.ownerDocument);
  const step = (deadline: IdleDeadline) => {
    const quiet = pause.paused;
    for (let drawn = 0; quiet && drawn < GROUPS_PER_SLICE; drawn++) {
      if (view.isDestroyed || !live() || (drawn > 0 && deadline.timeRemaining() <= 1)) break;
      readPending(view);
      const marks = groupDrawingKey.getState(view.state)?.find() ?? [];
      if (marks.length === 0) return pause.stop();
      const scroller = view.dom.closest<HTMLElement>(SCROLL_AREA);
      drawKeepingPlace(view, nearest(view, marks, scroller), scroller);
    }
    if (!view.isDestroyed && live()) idle(step);
    else pause.stop();
  };
  idle(step);
}

/** Tells the editor which undrawn groups came near the visible area; one per view. */
class NearnessWatch {
  private observer: IntersectionObserver | null = null;
  private root: Element | null = null;
  private readonly positions = new Map<Element, () => number | undefined>();

  constructor(private readonly view: EditorView) {}

  watch(dom: Element, position: () => number | undefined): void {
    this.positions.set(dom, position);
    // The editor may have moved to another scrolling area since it last watched.
    const root = this.view.dom.closest(SCROLL_AREA);
    if (!this.observer || root !== this.root) {
      this.observer?.disconnect();
      this.root = root;
      this.observer = new IntersectionObserver((entries) => this.near(entries), { root, rootMargin: AHEAD });
      for (const watched of this.positions.keys()) this.observer.observe(watched);
    } else this.observer.observe(dom);
  }

  unwatch(dom: Element): void {
    this.positions.delete(dom);
    this.observer?.unobserve(dom);
  }

  stop(): void {
    this.observer?.disconnect();
    this.observer = null;
    this.positions.clear();
  }

  private near(entries: readonly IntersectionObserverEntry[]): void {
    const coming = entries.flatMap((entry) => (entry.isIntersecting && this.positions.has(entry.target) ? [entry.target] : []));
    if (coming.length === 0 || this.view.isDestroyed) return;
    readPending(this.view);
    const draw = coming.flatMap((target) => {
      const pos = this.positions.get(target)?.();
      return pos === undefined ? [] : [pos];
    });
    if (draw.length === 0) return;
    this.view.dispatch(drawMeta(this.view.state, draw));
  }
}

const watches = new WeakMap<EditorView, NearnessWatch>();

function watchOf(view: EditorView): NearnessWatch {
  let watch = watches.get(view);
  if (!watch) watches.set(view, (watch = new NearnessWatch(view)));
  return watch;
}

/** A group drawn: its blocks inside; the estimate stands for its height until the engine first lays it out. */
function drawnGroup(node: ProseMirrorNode): NodeView {
  const dom = document.createElement("div");
  dom.className = "block-group";
  dom.style.containIntrinsicSize = `auto ${estimatedHeight(node)}px`;
  return { dom, contentDOM: dom };
}

/** A group not drawn yet: an empty box of its estimated height, drawn once it nears the screen. */
function undrawnGroup(node: ProseMirrorNode, view: EditorView, position: () => number | undefined): NodeView {
  const dom = document.createElement("div");
  dom.className = "block-group";
  dom.style.height = `${estimatedHeight(node)}px`;
  const watch = watchOf(view);
  watch.watch(dom, position);
  return {
    dom,
    // Its content changed (the loading topped it up, or a command edited it): still undrawn, of a new height.
    update: (next, decorations) => {
      if (next.type !== node.type || !isUndrawn(decorations)) return false;
      dom.style.height = `${estimatedHeight(next)}px`;
      return true;
    },
    ignoreMutation: () => true,
    destroy: () => watch.unwatch(dom),
  };
}

export const GroupDrawing = Extension.create({
  name: "groupDrawing",
  // The engine's own move to the document's start or end stops at an undrawn
  // group: the ends are found in the document instead while one is left. The
  // groups the scroll to the end brings near take their own heights after it,
  // which moves the end: it is aimed at again until it stays in view. That
  // holds once every group is drawn too, as a drawn group never laid out keeps
  // its estimate until it comes on screen, and the engine's move scrolls only
  // once (nothing moves the start, above the groups).
  addKeyboardShortcuts() {
    const toEdge = (end: boolean, extend: boolean) => () => {
      const { state, view } = this.editor;
      if (!(end ? hasGroups(state.doc) : groupDrawingKey.getState(state)?.find().length)) return false;
      // A caret at the last (first) text, as the engine's own move leaves it: a
      // rule at the edge selected whole would be replaced by the next key typed.
      const edge = Selection.findFrom(state.doc.resolve(end ? state.doc.content.size : 0), end ? -1 : 1, true) ?? (end ? Selection.atEnd(state.doc) : Selection.atStart(state.doc));
      view.dispatch(state.tr.setSelection(extend ? TextSelection.between(state.selection.$anchor, edge.$head) : edge).scrollIntoView());
      const scroller = end ? view.dom.closest<HTMLElement>(SCROLL_AREA) : null;
      if (scroller) revealPlace(scroller, () => view.coordsAtPos(Math.min(edge.head, view.state.doc.content.size)).top, 0);
      return true;
    };
    return { "Mod-Home": toEdge(false, false), "Mod-End": toEdge(true, false), "Shift-Mod-Home": toEdge(false, true), "Shift-Mod-End": toEdge(true, true) };
  },
  addProseMirrorPlugins() {
    return [
      new Plugin<DecorationSet>({
        key: groupDrawingKey,
        state: {
          init: () => DecorationSet.empty,
          apply(tr, marks, _before, state) {
            const meta = tr.getMeta(groupDrawingKey) as Meta | undefined;
            let next = tr.docChanged ? marks.map(tr.mapping, tr.doc) : marks;
            // Without a way to learn what nears the screen, everything is drawn.
            if (meta && "undrawnFrom" in meta && typeof IntersectionObserver === "function") next = next.add(tr.doc, marksFrom(tr.doc, meta.undrawnFrom));
            if (meta && "draw" in meta) next = next.remove(next.find().filter((mark) => meta.draw.includes(mark.from)));
            return tr.docChanged || tr.selectionSet || meta ? inPlace(next, state, tr.docChanged || meta !== undefined) : next;
          },
        },
        props: {
          decorations: (state) => groupDrawingKey.getState(state),
          nodeViews: {
            [BLOCK_GROUP]: (node, view, getPos, decorations) => (isUndrawn(decorations) ? undrawnGroup(node, view, getPos) : drawnGroup(node)),
          },
        },
        view: (view) => ({ destroy: () => watches.get(view)?.stop() }),
      }),
    ];
  },
});
