// A long document opens with the blocks that fill its first screens, read from
// the text's head; the rest is read (piece by piece where blocks allow) and
// appended in chunks, a frame drawn between each, so the first frame waits
// neither for reading nor for laying out the whole document. A document long
// enough for groups gets them as it loads, in the shape regrouping would give
// it, each appended group drawn only as it nears the screen. Whatever reads or changes the document first completes it (input events
// here; commands and the host's calls through the editor), so every edit,
// undo, selection and save acts on the whole document, and the finished
// document is the very one that reading it at once gives.
import { Extension, type Editor } from "@tiptap/core";
import { Fragment, type Node as ProseMirrorNode, type NodeType, type Schema } from "@tiptap/pm/model";
import { Plugin, PluginKey, type EditorState, type Transaction } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";
import { documentFromTokens, isBlockGroup, markdownTokens, parseMarkdown, topBlockCount, topBlocks } from "../../model/markdown";
import { blockGroupsKey, BUILT, groupingOf, inGroups, wrapRun } from "./blockGroups";
import { drawWhenNear } from "./groupDrawing";
import { dispatchUnanchored } from "./unanchoredDispatch";

/** About two screens of text, counted in document positions. */
const FIRST_SCREEN_SIZE = 6000;
// The head read first: enough text for the first screens and a block more.
const HEAD_CHARS = 16 * 1024;
// A link definition anywhere can turn text before it into a link, so a text
// that may hold one is read whole before anything is shown.
const MAYBE_LINK_DEFINITION = /\]:/;
// A cut before a line that starts at the margin, after a blank line, ends
// every block but a fence, raw HTML or a link definition (which may reach over
// it); a text holding none of these reads piece by piece as it reads whole, so
// the whole text's tokens never need to be held at once.
const READ_WHOLE = /<|\]:|```|~~~/;
const PIECE_START = /\n[ \t]*\r?\n(?=[A-Za-z#])/g;
// Each chunk is as long as all before it, so the engine lays out at most
// about twice the document in all, against once when it is shown at once.
const FIRST_CHUNK_BLOCKS = 256;

export const tailLoadingKey = new PluginKey("tailLoading");

// Input that acts on the document or on the selection within it.
const INPUT_EVENTS = ["keydown", "keypress", "beforeinput", "input", "compositionstart", "mousedown", "touchstart", "focus", "paste", "cut", "copy", "drop", "dragstart", "contextmenu"];

/** How many of a document's first blocks fill about two screens. */
function firstScreenBlocks(doc: ProseMirrorNode): number {
  let count = 0;
  for (let size = 0; count < doc.childCount && size < FIRST_SCREEN_SIZE; count++) size += doc.child(count).nodeSize;
  return count;
}

const firstBlocks = (doc: ProseMirrorNode, count: number) => doc.copy(doc.content.cut(0, doc.content.content.slice(0, count).reduce((size, block) => size + block.nodeSize, 0)));

/** The text cut where a piece is at least `HEAD_CHARS` long; null when it may not be cut. */
function cutIntoPieces(text: string): string[] | null {
  if (READ_WHOLE.test(text)) return null;
  const pieces: string[] = [];
  let start = 0;
  for (let from = HEAD_CHARS; from < text.length; ) {
    PIECE_START.lastIndex = from;
    const cut = PIECE_START.exec(text);
    if (!cut) break;
    const end = cut.index + cut[0].length;
    pieces.push(text.slice(start, end));
    start = end;
    from = end + HEAD_CHARS;
  }
  pieces.push(text.slice(start));
  return pieces.length > 1 ? pieces : null;
}

/** A piece's blocks, or null when only the whole text's HTML reading gives them. */
const readPiece = (piece: string, schema: Schema) => documentFromTokens(markdownTokens(piece), schema);

/** What follows the blocks shown first of a text read piece by piece. */
export interface TextTail {
  blocks: readonly ProseMirrorNode[];
  pieces: readonly string[];
}

/**
 * The document to show first and, when that is not all of it, how to read the
 * whole; a text that reads piece by piece also gives the rest of its first
 * piece and the pieces after it. Otherwise a long text shows the blocks of its
 * head that end before the cut (the last one might go on past it).
 */
export function openDocument(text: string, schema: Schema): { shown: ProseMirrorNode; whole: (() => ProseMirrorNode) | null; rest?: TextTail } {
  if (text.length > 4 * HEAD_CHARS && !MAYBE_LINK_DEFINITION.test(text)) {
    const pieces = cutIntoPieces(text);
    const first = pieces && readPiece(pieces[0]!, schema);
    if (first) {
      const count = firstScreenBlocks(first);
      const rest = { blocks: first.content.content.slice(count), pieces: pieces!.slice(1) };
      return { shown: firstBlocks(first, count), whole: () => parseMarkdown(text, schema), rest };
    }
    const cut = text.indexOf("\n\n", HEAD_CHARS);
    const head = cut < 0 ? null : parseMarkdown(text.slice(0, cut), schema);
    const count = head ? Math.min(firstScreenBlocks(head), head.childCount - 1) : 0;
    if (head && count > 0) return { shown: firstBlocks(head, count), whole: () => parseMarkdown(text, schema) };
  }
  const doc = parseMarkdown(text, schema);
  const count = firstScreenBlocks(doc);
  return count < doc.childCount ? { shown: firstBlocks(doc, count), whole: () => doc } : { shown: doc, whole: null };
}

/** The whole document still to read, the blocks still to append after those the editor shows, and the appending. */
export class TailLoader {
  private view: EditorView | null = null;
  private whole: (() => ProseMirrorNode) | null = null;
  // Reads the whole text when one of its pieces cannot be read alone.
  private fallback: (() => ProseMirrorNode) | null = null;
  private tail: ProseMirrorNode[] = [];
  private next = 0;
  private pieces: readonly string[] = [];
  private nextPiece = 0;
  private chunk: number;
  private appending = false;
  // How the appended blocks are grouped, once enough of them are read to
  // know whether the document is long enough for groups (undefined until then).
  private groups: { type: NodeType; size: number } | null | undefined;

  /** `onLoaded` runs once the last block is in, whichever way it came. */
  constructor(
    private readonly onLoaded: () => void,
    private readonly firstChunk = FIRST_CHUNK_BLOCKS,
  ) {
    this.chunk = firstChunk;
  }

  get pending(): boolean {
    return this.whole !== null || this.next < this.tail.length || this.nextPiece < this.pieces.length;
  }

  /** `whole` reads the whole document once, when first needed; with `rest`, only if a piece cannot be read alone. */
  hold(whole: (() => ProseMirrorNode) | null, rest?: TextTail): void {
    this.whole = rest ? null : whole;
    this.fallback = whole;
    this.tail = rest ? [...rest.blocks] : [];
    this.next = 0;
    this.pieces = rest?.pieces ?? [];
    this.nextPiece = 0;
    this.chunk = this.firstChunk;
    this.groups = undefined;
  }

  /** Forgets the rest: the document's content was replaced as a whole. */
  drop(): void {
    this.hold(null);
  }

  attach(view: EditorView | null): void {
    this.view = view;
  }

  viewState(): EditorView["state"] | null {
    return this.view?.state ?? null;
  }

  /** Reads the whole document, or appends its next chunk. */
  step(): void {
    if (this.whole) return this.read();
    if (!this.pending || !this.readPieces(Math.max(this.chunk, this.neededToGroup()))) return;
    this.append(this.chunk);
    this.chunk *= 2;
  }

  /** Reads and appends all that is left at once. */
  finish(): void {
    if (this.readPieces(Infinity) && this.whole) this.read();
    if (this.pending) this.append(this.tail.length - this.next);
  }

  /** How many blocks must wait to be appended before it is known whether the document holds groups. */
  private neededToGroup(): number {
    const state = this.view?.state;
    const grouping = state && groupingOf(state);
    return this.groups !== undefined || !grouping ? 0 : grouping.options.groupFrom - topBlockCount(state.doc);
  }

  /** Decides, once enough is read, whether the document holds groups: `kept` blocks stay and `coming` are about to be added. */
  private decideGroups(state: EditorState, kept: number, coming: number): void {
    if (this.groups !== undefined) return;
    const grouping = groupingOf(state);
    const known = kept + coming + this.tail.length - this.next;
    // Undecided while pieces are left that might make it long enough.
    if (grouping && known < grouping.options.groupFrom && this.nextPiece < this.pieces.length) return;
    this.groups = grouping && known >= grouping.options.groupFrom ? { type: grouping.type, size: grouping.options.size } : null;
  }

  /** A whole document's blocks as it holds them: a long one's in groups but the last. */
  private laidOut(blocks: readonly ProseMirrorNode[]): readonly ProseMirrorNode[] {
    if (!this.groups || blocks.length === 0) return blocks;
    return [...inGroups(blocks.slice(0, -1), this.groups.type, this.groups.size), blocks[blocks.length - 1]!];
  }

  /**
   * Reads pieces until `wanted` blocks wait to be appended, or none is left;
   * false when a piece could not be read alone and the whole text was read instead.
   */
  private readPieces(wanted: number): boolean {
    const schema = this.view?.state.schema;
    while (schema && this.nextPiece < this.pieces.length && this.tail.length - this.next < wanted) {
      const doc = readPiece(this.pieces[this.nextPiece++]!, schema);
      if (!doc) {
        this.pieces = [];
        this.nextPiece = 0;
        this.whole = this.fallback;
        this.read();
        return false;
      }
      doc.forEach((block) => this.tail.push(block));
    }
    return true;
  }

  /**
   * Nothing may add to a loading step (the document read at once never had
   * such additions), nor to the document while its tail is missing: a
   * trailing paragraph would land between two loaded blocks.
   */
  allows(isRoot: boolean): boolean {
    return isRoot || !(this.appending || this.pending);
  }

  /**
   * The rest follows the shown blocks when they begin the whole document;
   * otherwise (a head read differently from the whole) the whole replaces them.
   */
  private read(): void {
    const view = this.view;
    if (!view || view.isDestroyed) return;
    const doc = this.whole!();
    this.whole = null;
    this.tail = [];
    this.next = 0;
    const shown = topBlocks(view.state.doc);
    let begins = shown.length <= doc.childCount;
    for (let index = 0; begins && index < shown.length; index++) begins = shown[index]!.eq(doc.child(index));
    if (!begins) {
      this.decideGroups(view.state, 0, doc.childCount);
      return this.dispatch(view.state.tr.replaceWith(0, view.state.doc.content.size, Fragment.fromArray(this.laidOut(doc.content.content))));
    }
    this.tail = doc.content.content.slice(shown.length);
    if (!this.pending) this.done();
  }

  private append(count: number): void {
    const view = this.view;
    if (!view || view.isDestroyed) return;
    const blocks = this.tail.slice(this.next, this.next + count);
    this.next += blocks.length;
    const { state } = view;
    const tr = state.tr;
    const undecided = this.groups === undefined;
    this.decideGroups(state, topBlockCount(state.doc), blocks.length);
    const groups = this.groups;
    if (!groups) return this.dispatch(tr.insert(tr.doc.content.size, Fragment.fromArray(blocks)));
    // The blocks shown first are grouped once the document turns out long:
    // they are drawn once more, while they are few.
    if (undecided) wrapRun(tr, groups.type, 0, tr.doc.childCount, groups.size);
    const last = this.pending ? undefined : blocks.pop();
    const rest = this.topUp(tr, groups.size, blocks);
    // The new groups are drawn as they near the screen; those in view at once.
    drawWhenNear(tr, tr.doc.content.size);
    this.dispatch(tr.insert(tr.doc.content.size, Fragment.fromArray([...inGroups(rest, groups.type, groups.size), ...(last ? [last] : [])])));
  }

  /**
   * Fills the document's last group up to `size` with the first of `blocks`
   * (all of them when too few would be left for a group of their own), and
   * gives back what is left: groups stay about as long as regrouping keeps them.
   */
  private topUp(tr: Transaction, size: number, blocks: ProseMirrorNode[]): ProseMirrorNode[] {
    const group = tr.doc.lastChild;
    if (!group || !isBlockGroup(group) || blocks.length === 0) return blocks;
    const room = Math.max(0, size - group.childCount);
    const taken = (blocks.length - room) * 4 < size ? blocks.length : room;
    if (taken > 0) tr.insert(tr.doc.content.size - 1, blocks.slice(0, taken));
    return blocks.slice(taken);
  }

  /** Applies a loading step, and reports the end of loading after the last. */
  private dispatch(tr: Transaction): void {
    const view = this.view!;
    // The groups built so far are in bounds; the last step's are checked.
    if (this.pending && this.groups) tr.setMeta(blockGroupsKey, BUILT);
    tr.setMeta(tailLoadingKey, true)
      .setMeta("addToHistory", false)
      .setMeta("preventUpdate", true)
      .setMeta("skipTrailingNode", true)
      .setMeta("preventAutolink", true);
    this.appending = true;
    // Blocks added after those shown move nothing the reader sees.
    try {
      dispatchUnanchored(view, tr);
    } finally {
      this.appending = false;
    }
    if (!this.pending) this.done();
  }

  private done(): void {
    this.tail = [];
    this.next = 0;
    this.fallback = null;
    this.onLoaded();
  }
}

/** Ahead of every other handler: input first completes the document. */
export const TailLoading = Extension.create<{ loader: TailLoader | null }>({
  name: "tailLoading",
  priority: 10000,
  addOptions: () => ({ loader: null }),
  addProseMirrorPlugins() {
    const loader = this.options.loader;
    if (!loader) return [];
    const finish = () => {
      loader.finish();
      return false;
    };
    return [
      new Plugin({
        key: tailLoadingKey,
        view(view) {
          loader.attach(view);
          return { destroy: () => loader.attach(null) };
        },
        // A transaction dispatched by the view applies to the view's state;
        // one a plugin appends applies to the state after it. Grouping the
        // blocks adds nothing, so it may follow a loading step.
        filterTransaction: (tr, state) => loader.allows(state === loader.viewState() || tr.getMeta(blockGroupsKey) !== undefined),
        props: { handleDOMEvents: Object.fromEntries(INPUT_EVENTS.map((type) => [type, finish])) },
      }),
    ];
  },
});

/** Makes the editor's commands act on the whole document: each first appends what is left. */
export function finishBeforeCommands(editor: Editor, loader: TailLoader): void {
  let owner: object | null = Object.getPrototypeOf(editor);
  while (owner && !Object.getOwnPropertyDescriptor(owner, "commands")) owner = Object.getPrototypeOf(owner);
  const commands = Object.getOwnPropertyDescriptor(owner!, "commands")!.get!;
  const { chain, can } = editor;
  Object.defineProperty(editor, "commands", {
    configurable: true,
    get() {
      loader.finish();
      return commands.call(editor);
    },
  });
  editor.chain = () => {
    loader.finish();
    return chain.call(editor);
  };
  editor.can = () => {
    loader.finish();
    return can.call(editor);
  };
}
