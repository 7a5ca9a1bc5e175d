// One visual editor kept between documents. Building an editor runs every
// extension's setup again (schema, plugins, key maps, rules): about a
// megabyte of short-lived objects and more compiled code each time a
// document is shown. The editor a document lets go is emptied and kept; the
// next document takes it with a state of its own, so its undo history
// starts empty, and binds the editor's callbacks to itself.
import { Editor } from "@tiptap/core";
import { EditorState } from "@tiptap/pm/state";
import { contactsClient } from "../contacts";
import { BlockGroups } from "./blockGroups";
import { CodeHighlight } from "./codeHighlight";
import { hideFromCommitSelection } from "./commitSelection";
import { documentExtensions } from "./documentExtensions";
import { EditorKeys } from "./editorKeys";
import { HeadingMarks } from "./headingMarks";
import { LinkClicks } from "./linkClicks";
import { OwnTyping } from "./ownTyping";
import { PageFilter } from "./pageFilter";
import { PastePlainText } from "./pastePlainText";
import { Placeholder } from "./placeholder";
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
}

function build(placeholder: string): KeptEditor {
  const loader = new TailLoader(() => kept.binding.loaded());
  const kept: KeptEditor = {
    placeholder,
    loader,
    binding: UNBOUND,
    released: false,
    editor: new Editor({
      extensions: [
        TailLoading.configure({ loader }),
        ...documentExtensions(),
        BlockGroups,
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
      onBeforeCreate: ({ editor }) => finishBeforeCommands(editor, loader),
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

/** The editor kept for the next document, if any: for tests. */
export function keptSpare(): Editor | null {
  return spare?.editor ?? null;
}
