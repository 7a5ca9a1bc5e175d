// In a long document the editor types characters and deletes them itself, as
// it already does beside a selected node, instead of leaving it to the
// engine's own editing: that lays the whole document out several times per
// key, a quarter of a second in a 5 MiB document. The edits are the ones the
// editor makes of the engine's typing: input rules first, then the text at
// the selection with the marks there.
import { Extension } from "@tiptap/core";
import { Plugin, PluginKey, TextSelection, type EditorState } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";
import { topBlockCount } from "../../model/markdown";

/** From this many top-level blocks on, typing goes through the editor. */
export const OWN_TYPING_BLOCKS = 1000;

const graphemes = typeof Intl.Segmenter === "function" ? new Intl.Segmenter(undefined, { granularity: "grapheme" }) : null;
// Enough text around the caret for any character a key deletes.
const AROUND = 32;

function typesOwn(view: EditorView): boolean {
  return topBlockCount(view.state.doc) >= OWN_TYPING_BLOCKS && !view.composing && view.editable;
}

/** The length of the character a deletion key removes beside the caret, within its text block; 0 at the block's edge. */
function characterBeside(state: EditorState, backward: boolean): number {
  const { $from } = state.selection;
  const block = $from.parent;
  const at = $from.parentOffset;
  if (!block.isTextblock || (backward ? at === 0 : at === block.content.size)) return 0;
  // Inline nodes other than text count as one character each, as they take one position.
  const text = backward ? block.textBetween(Math.max(0, at - AROUND), at, undefined, "\ufffc") : block.textBetween(at, Math.min(block.content.size, at + AROUND), undefined, "\ufffc");
  if (!graphemes) return 1;
  const parts = [...graphemes.segment(text)];
  return (backward ? parts.at(-1) : parts[0])?.segment.length ?? 1;
}

function typeCharacter(view: EditorView, event: KeyboardEvent): boolean {
  // Control characters (a tab, a line break) are not typed as text.
  if (event.charCode < 0x20 || event.charCode === 0x7f || (event.ctrlKey && !event.altKey) || event.metaKey) return false;
  const text = String.fromCodePoint(event.charCode);
  const { from, to } = view.state.selection;
  // With nothing selected there is no whole document deleted for the editor to look for.
  const typed = () => view.state.tr.insertText(text).scrollIntoView().setMeta("preventClearDocument", view.state.selection.empty);
  if (!view.someProp("handleTextInput", (handle) => handle(view, from, to, text, typed))) view.dispatch(typed());
  return true;
}

function deleteCharacter(view: EditorView, event: KeyboardEvent): boolean {
  const backward = event.key === "Backspace";
  if ((!backward && event.key !== "Delete") || event.ctrlKey || event.metaKey || event.altKey || event.shiftKey) return false;
  const { state } = view;
  // A selection is deleted by the editor's own keys before this.
  if (!(state.selection instanceof TextSelection) || !state.selection.empty) return false;
  const length = characterBeside(state, backward);
  if (length === 0) return false;
  const at = state.selection.from;
  view.dispatch(state.tr.delete(backward ? at - length : at, backward ? at : at + length).scrollIntoView().setMeta("preventClearDocument", true));
  return true;
}

/** After every other key handler: only keys none of them took reach it. */
export const OwnTyping = Extension.create({
  name: "ownTyping",
  priority: 0,
  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: new PluginKey("ownTyping"),
        props: {
          handleKeyPress: (view, event) => typesOwn(view) && typeCharacter(view, event),
          handleKeyDown: (view, event) => typesOwn(view) && deleteCharacter(view, event),
        },
      }),
    ];
  },
});
