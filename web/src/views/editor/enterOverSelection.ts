// Enter over a selection that spans blocks. The editor's split looks where it
// may split before it deletes the selection, and fails, or throws, where the
// deletion moved the caret's block (a selection from a block's start into
// the next one). Deleted first, as Backspace would, the Enter keys then see
// a plain caret: a list item splits into two items, a code block takes a new
// line, an emptied item leaves its list.
import { Extension } from "@tiptap/core";
import { AllSelection, Plugin, TextSelection, type Transaction } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";

function enterOverSelection(view: EditorView, event: KeyboardEvent): boolean {
  if (event.key !== "Enter" || event.shiftKey || event.ctrlKey || event.metaKey || event.altKey) return false;
  const { selection } = view.state;
  // Within one text block the split deletes first itself. The whole
  // document selected is replaced too (the split alone did nothing there);
  // a selected node (a line beside it) and table cells keep their own Enter.
  const ours = selection instanceof AllSelection || (selection instanceof TextSelection && !selection.$from.sameParent(selection.$to));
  if (selection.empty || !ours) return false;
  const deletion = view.state.tr.deleteSelection().scrollIntoView();
  view.dispatch(deletion);
  // The split is one undo step with the deletion, wherever it lands (an
  // emptied item lifted out of its list is no neighbour of the deleted text).
  const dispatch = view.dispatch;
  view.dispatch = (tr: Transaction) => dispatch.call(view, tr.getMeta("appendedTransaction") ? tr : tr.setMeta("appendedTransaction", deletion));
  try {
    view.someProp("handleKeyDown", (handle) => handle(view, event));
  } finally {
    view.dispatch = dispatch;
  }
  return true;
}

export const EnterOverSelection = Extension.create({
  name: "enterOverSelection",
  // Before every other Enter key, after a group's edge is taken away.
  priority: 1000,
  addProseMirrorPlugins: () => [new Plugin({ props: { handleKeyDown: enterOverSelection } })],
});
