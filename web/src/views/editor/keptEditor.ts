// One visual editor kept between documents. Building an editor runs every
// extension's setup again (schema, plugins, key maps, rules): about a
// megabyte of short-lived objects and more compiled code each time a
// document is shown. The editor a document lets go is emptied and kept; the
// next document takes it with a state of its own, so its undo history
// starts empty, and binds the editor's callbacks to itself. An editor that
// holds a long document is instead taken apart where it stands, a little at a
// time, so the next document waits for none of it.
import { Editor } from "@tiptap/core";
import { EditorState } from "@tiptap/pm/state";
import { BLOCK_GROUP } from "../../model/markdown";
import { contactsClient } from "../contacts";
import { BlockGroups } from "./blockGroups";
import { CodeHighlight } from "./codeHighlight";
import { hideFromCommitSelection } from "./commitSelection";
import { documentExtensions } from "./documentExtensions";
import { EditorKeys } from "./editorKeys";
import { EnterOverSelection } from "./enterOverSelection";
import { drawInIdle, GroupDrawing } from "./groupDrawing";
import { HeadingMarks } from "./headingMarks";
import { idleSlices, SLICE_MS, type IdleDeadline, type IdleSlices } from "./idleSlices";
import { LinkClicks } from "./linkClicks";
import { OwnTyping } from "./ownTyping";
import { PageFilter } from "./pageFilter";
import { PastePlainText } from "./pastePlainText";
import { Placeholder } from "./placeholder";
import { keepRenderings } from "./renderCache";
import { BlockShortcuts } from "./spaceRules";
import { finishBeforeCommands, TailLoader, TailLoading } from "./tailLoading";
import { TableColumns } from "./tables/tableColumns";
import { Typography } from "./typography";

/** What the editor calls on the document that holds it. */
export interface EditorBinding {
  /** The document's last blocks are in. */
  loaded(): void;
  /** After each change of the document's content. */
  update(editor: Editor): void;
  arrowEdge(): ((direction: "up" | "down") => boolean) | undefined;
  /** A paste that only raw text can keep. */
  rawPaste(markdown: string): void;
}

const UNBOUND: EditorBinding = { loaded: () => {}, update: () => {}, arrowEdge: () => undefined, rawPaste: () => {} };

export interface KeptEditor {
  readonly editor: Editor;
  readonly loader: TailLoader;
  /** The placeholder the editor was built with, the one setting it cannot change. */
  readonly placeholder: string;
  binding: EditorBinding;
  released: boolean;
  /** Let go where it stands and still being taken apart. */
  retiring: boolean;
}

function build(placeholder: string): KeptEditor {
  // Once loaded, the groups left undrawn are drawn in idle time, until
  // the editor is let go (or its document has none left).
  const loader = new TailLoader(() => {
    const { binding } = kept;
    binding.loaded();
    drawInIdle(kept.editor.view, idleSlices, () => kept.binding === binding);
  });
  const kept: KeptEditor = {
    placeholder,
    loader,
    binding: UNBOUND,
    released: false,
    retiring: false,
    editor: new Editor({
      extensions: [
        TailLoading.configure({ loader }),
        ...documentExtensions(),
        BlockGroups,
        GroupDrawing,
        EnterOverSelection,
        BlockShortcuts,
        OwnTyping,
        EditorKeys.configure({ onArrowEdge: () => kept.binding.arrowEdge() }),
        PastePlainText.configure({ onRawPaste: () => (markdown: string) => kept.binding.rawPaste(markdown) }),
        LinkClicks.configure({ openContact: (id) => contactsClient.open(id) }),
        PageFilter,
        HeadingMarks,
        CodeHighlight,
        TableColumns,
        Typography,
        Placeholder.configure({ text: placeholder }),
      ],
      content: "",
      onBeforeCreate: ({ editor }) => {
        finishBeforeCommands(editor, loader);
        keepRenderings(editor.schema);
      },
      onMount: ({ editor }) => hideFromCommitSelection(editor.view.dom),
      editorProps: { attributes: { spellcheck: "false", class: "markdown-visual" } },
      onUpdate: ({ editor }) => kept.binding.update(editor),
    }),
  };
  return kept;
}

let spare: KeptEditor | null = null;

/** The kept editor when it was built alike, else a new one; bound to `binding`, editable or not, empty with a fresh history. */
export function takeEditor(placeholder: string, binding: EditorBinding, editable: boolean): KeptEditor {
  let taken = spare;
  spare = null;
  if (taken && (taken.placeholder !== placeholder || taken.editor.isDestroyed)) {
    if (!taken.editor.isDestroyed) taken.editor.destroy();
    taken = null;
  }
  taken ??= build(placeholder);
  taken.released = false;
  taken.binding = binding;
  taken.editor.setEditable(editable, false);
  return taken;
}

/** Shows `doc` in a taken editor as a new state: nothing of an earlier document's selection or undo history is left. */
export function showInEditor(kept: KeptEditor, doc: EditorState["doc"]): void {
  const { view } = kept.editor;
  view.updateState(EditorState.create({ doc, plugins: view.state.plugins }));
}

/**
 * Lets go of a taken editor (again: nothing): unbound first, so nothing it
 * still does reaches the document that had it, then out of the page and
 * emptied in one step (the editor's own teardown would draw the document
 * again first, which for a long one held the window for seconds). Kept for
 * the next document, or destroyed when another is kept already.
 */
export function releaseEditor(kept: KeptEditor): void {
  // One still being taken apart goes at once with its holder: its view must
  // not be drawn again, which the holder's own teardown would do.
  if (kept.retiring && !kept.editor.isDestroyed) kept.editor.destroy();
  if (kept.released) return;
  kept.released = true;
  kept.binding = UNBOUND;
  kept.loader.drop();
  const { editor } = kept;
  if (editor.isDestroyed) return;
  const view = editor.view;
  // A detached holder, where the next document's editor content finds the view.
  document.createElement("div").append(view.dom);
  view.updateState(EditorState.create({ schema: view.state.schema, plugins: view.state.plugins }));
  if (spare) editor.destroy();
  else spare = kept;
}

// Taking a long document out of the page at once held the window for most of
// a second (the engine lets go of every block's layout in one go). Taken
// apart in idle time instead: a batch of blocks at least per slice, so that
// it ends even when the page is never idle for long, and no more than a few
// batches, so that neither the slice nor the frame after it (which pays
// for the blocks taken out) keeps a key pressed meanwhile waiting for long.
const BLOCKS_PER_BATCH = 64;
const BATCHES_PER_SLICE = 8;

// What of the view's own drawing a retirement takes apart: its observer of
// the page (else each block taken out would read as the user deleting it)
// and the descriptions of the blocks drawn at its top.
interface DrawnBlock {
  dom: Node;
  children: DrawnBlock[];
  node?: { type: { name: string } };
  destroy(): void;
}

/** The list holding the last block still drawn: a long document's last group of blocks is taken apart block by block. */
function lastBlocks(children: DrawnBlock[]): DrawnBlock[] {
  const last = children.at(-1);
  return last?.node?.type.name === BLOCK_GROUP && last.children.length > 0 ? last.children : children;
}

interface ViewInternals {
  domObserver: { stop(): void };
  docView: { children: DrawnBlock[] };
}

/**
 * Lets go of a taken editor (again: nothing) without taking its document out
 * of the page in one step: unbound and unable to change from now on, never
 * kept for another document, its blocks taken out from the end in slices of
 * `idle` time while it stays where it is (its holder hides it without the
 * engine laying it out again), then destroyed. Resolves once it is gone.
 */
export function retireEditor(kept: KeptEditor, idle: IdleSlices = idleSlices): Promise<void> {
  if (kept.released) return Promise.resolve();
  kept.released = true;
  kept.binding = UNBOUND;
  kept.loader.drop();
  const { editor } = kept;
  if (editor.isDestroyed) return Promise.resolve();
  kept.retiring = true;
  const view = editor.view;
  const internals = view as unknown as ViewInternals;
  internals.domObserver.stop();
  // Nothing may draw into it again: a redraw would put every block back.
  view.dispatch = () => undefined;
  // Still in the page but out of reach: Tab passes it by and a screen reader
  // reads none of it (by attributes of its root alone: hiding or disabling
  // the whole subtree would restyle every block at once), and the focus never
  // stays in it, where keys would change only the page, not the document.
  view.dom.tabIndex = -1;
  view.dom.setAttribute("aria-hidden", "true");
  view.dom.addEventListener("focusin", () => (document.activeElement as HTMLElement | null)?.blur());
  if (view.dom.contains(document.activeElement)) (document.activeElement as HTMLElement).blur();
  const blocks = internals.docView.children;
  return new Promise((resolve) => {
    const step = (deadline: IdleDeadline) => {
      if (editor.isDestroyed) return resolve();
      const end = performance.now() + SLICE_MS;
      // Out of the page already (its pane went): nothing left to spare the window.
      for (let batch = 0; batch < BATCHES_PER_SLICE && blocks.length > 0 && view.dom.isConnected; batch++) {
        for (let n = 0; n < BLOCKS_PER_BATCH && blocks.length > 0; n++) {
          const block = lastBlocks(blocks).pop()!;
          block.destroy();
          block.dom.parentNode?.removeChild(block.dom);
        }
        if (deadline.timeRemaining() <= 1 || performance.now() >= end) break;
      }
      if (blocks.length > 0 && view.dom.isConnected) return idle(step);
      kept.retiring = false;
      editor.destroy();
      resolve();
    };
    idle(step);
  });
}

/** The editor kept for the next document, if any: for tests. */
export function keptSpare(): Editor | null {
  return spare?.editor ?? null;
}
