// The view keeps its scroll place around each change by laying the page out
// before and after it (this engine has no scroll anchoring of its own): for
// a long document, two layouts of every block. A change that moves nothing
// the reader sees, or keeps the place itself, is dispatched without that; a
// set overflow anchor is what tells the view not to.
import type { Transaction } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";

/** Dispatches `tr` to `view` without the view's own keeping of its scroll place. */
export function dispatchUnanchored(view: EditorView, tr: Transaction): void {
  const style = view.dom.style;
  const anchored = Reflect.has(style, "overflowAnchor");
  if (!anchored) Reflect.set(style, "overflowAnchor", "");
  try {
    view.dispatch(tr);
  } finally {
    if (!anchored) Reflect.deleteProperty(style, "overflowAnchor");
  }
}
