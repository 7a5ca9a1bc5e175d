// A long document opens with the blocks that fill its first screens; the rest
// is appended in chunks while the page is idle, so the first frame does not
// wait for the whole document to be laid out. Whatever reads or changes the
// document first appends all that is left (input events here; commands and
// the host's calls through the editor), so every edit, undo, selection and
// save acts on the whole document, and the finished document is the very one
// that reading it at once gives.
import { Extension, type Editor } from "@tiptap/core";
import { Fragment, type Node as ProseMirrorNode } from "@tiptap/pm/model";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";

/** About two screens of text, counted in document positions. */
export const FIRST_SCREEN_SIZE = 6000;
const FIRST_CHUNK_BLOCKS = 256;
const LARGEST_CHUNK_BLOCKS = 8192;

export const tailLoadingKey = new PluginKey("tailLoading");

// Input that acts on the document or on the selection within it.
const INPUT_EVENTS = ["keydown", "keypress", "beforeinput", "input", "compositionstart", "mousedown", "touchstart", "focus", "paste", "cut", "copy", "drop", "dragstart", "contextmenu"];

/** The first blocks filling about two screens and the rest; null when the rest would be empty. */
export function splitFirstScreen(doc: ProseMirrorNode): { first: ProseMirrorNode; tail: readonly ProseMirrorNode[] } | null {
  const blocks = doc.content.content;
  let count = 0;
  for (let size = 0; count < blocks.length && size < FIRST_SCREEN_SIZE; count++) size += blocks[count].nodeSize;
  if (count >= blocks.length) return null;
  return { first: doc.copy(Fragment.fromArray(blocks.slice(0, count))), tail: blocks.slice(count) };
}

/** The blocks still to append after those the editor shows, and the appending. */
export class TailLoader {
  private view: EditorView | null = null;
  private tail: readonly ProseMirrorNode[] = [];
  private next = 0;
  private chunk: number;
  private appending = false;

  /** `onLoaded` runs once the last block is in, whichever way it came. */
  constructor(
    private readonly onLoaded: () => void,
    private readonly firstChunk = FIRST_CHUNK_BLOCKS,
  ) {
    this.chunk = firstChunk;
  }

  get pending(): boolean {
    return this.next < this.tail.length;
  }

  hold(tail: readonly ProseMirrorNode[]): void {
    this.tail = tail;
    this.next = 0;
    this.chunk = this.firstChunk;
  }

  /** Forgets the rest: the document's content was replaced as a whole. */
  drop(): void {
    this.hold([]);
  }

  attach(view: EditorView | null): void {
    this.view = view;
  }

  viewState(): EditorView["state"] | null {
    return this.view?.state ?? null;
  }

  /** Appends the next chunk; chunks grow so a long tail takes few steps. */
  step(): void {
    if (!this.pending) return;
    this.append(this.chunk);
    this.chunk = Math.min(this.chunk * 2, LARGEST_CHUNK_BLOCKS);
  }

  /** Appends all that is left at once. */
  finish(): void {
    if (this.pending) this.append(this.tail.length - this.next);
  }

  /**
   * Nothing may add to a loading step (the document read at once never had
   * such additions), nor to the document while its tail is missing: a
   * trailing paragraph would land between two loaded blocks.
   */
  allows(isRoot: boolean): boolean {
    return isRoot || !(this.appending || this.pending);
  }

  private append(count: number): void {
    const view = this.view;
    if (!view || view.isDestroyed) return;
    const blocks = this.tail.slice(this.next, this.next + count);
    this.next += blocks.length;
    const { tr } = view.state;
    tr.insert(tr.doc.content.size, Fragment.fromArray(blocks))
      .setMeta(tailLoadingKey, true)
      .setMeta("addToHistory", false)
      .setMeta("preventUpdate", true)
      .setMeta("skipTrailingNode", true)
      .setMeta("preventAutolink", true);
    this.appending = true;
    try {
      view.dispatch(tr);
    } finally {
      this.appending = false;
    }
    if (!this.pending) {
      this.tail = [];
      this.next = 0;
      this.onLoaded();
    }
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
        // one a plugin appends applies to the state after it.
        filterTransaction: (_tr, state) => loader.allows(state === loader.viewState()),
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
