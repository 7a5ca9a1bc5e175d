// Plain-text paste: Markdown is read as Markdown; text the visual editor could
// not keep sends the whole document to raw editing instead.
import { Extension, type Editor } from "@tiptap/core";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import { test as isAddress } from "linkifyjs";
import { parseMarkdownSlice, requiresRawEditing, writeMarkdown } from "../../model/markdown";

export interface PastePlainTextOptions {
  /** Receives the document's new Markdown when the paste must be edited raw. */
  onRawPaste: (() => ((markdown: string) => void) | undefined) | null;
}

/** The document's Markdown with `text` in place of the selection, or null when it cannot be placed. */
export function markdownWithTextAtSelection(editor: Editor, text: string): string | null {
  const { state } = editor;
  let token = "";
  do token = `VelmarPaste${Math.random().toString(36).slice(2).replace(/\d/g, "")}x`;
  while (state.doc.textContent.includes(token));
  const halves = writeMarkdown(state.tr.insertText(token, state.selection.from, state.selection.to).doc).split(token);
  return halves.length === 2 ? halves[0] + text + halves[1] : null;
}

export function pastePlainText(editor: Editor, text: string, onRawPaste: ((markdown: string) => void) | undefined): boolean {
  if (requiresRawEditing(text) && onRawPaste) {
    const markdown = markdownWithTextAtSelection(editor, text);
    if (markdown !== null && requiresRawEditing(markdown)) {
      onRawPaste(markdown);
      return true;
    }
  }
  const { view } = editor;
  view.dispatch(view.state.tr.replaceSelection(parseMarkdownSlice(text, view.state.schema)).scrollIntoView().setMeta("paste", true).setMeta("uiEvent", "paste"));
  return true;
}

export const PastePlainText = Extension.create<PastePlainTextOptions>({
  name: "pastePlainText",
  addOptions: () => ({ onRawPaste: null }),
  addProseMirrorPlugins() {
    const editor = this.editor;
    const options = this.options;
    return [
      new Plugin({
        key: new PluginKey("pastePlainText"),
        props: {
          handlePaste(view, event) {
            const data = event.clipboardData;
            if (!data || data.types.includes("text/html")) return false;
            const text = data.getData("text/plain");
            if (!text || view.state.selection.$from.parent.type.spec.code) return false;
            // An address pasted over a selection links it (the link extension does that).
            if (!view.state.selection.empty && isAddress(text.trim())) return false;
            return pastePlainText(editor, text, options.onRawPaste?.());
          },
        },
      }),
    ];
  },
});
