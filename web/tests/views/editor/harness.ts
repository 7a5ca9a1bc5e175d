import { Editor, type AnyExtension } from "@tiptap/core";
import { documentExtensions, documentSchema } from "../../../src/views/editor/documentExtensions";
import { parseMarkdown, writeMarkdown } from "../../../src/model/markdown";

export function makeEditor(markdown: string, extensions: AnyExtension[] = []): Editor {
  return new Editor({
    element: document.body.appendChild(document.createElement("div")),
    extensions: [...documentExtensions(), ...extensions],
    content: parseMarkdown(markdown, documentSchema()).toJSON(),
  });
}

export const markdownOf = (editor: Editor): string => writeMarkdown(editor.state.doc);

export function press(editor: Editor, key: string, init: KeyboardEventInit = {}): boolean {
  const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init });
  return editor.view.someProp("handleKeyDown", (handle) => handle(editor.view, event)) ?? false;
}

/** Types text the way the view hands it to input rules, falling back to a plain insert. */
export function type(editor: Editor, text: string): void {
  for (const char of text) {
    const { from, to } = editor.state.selection;
    const handled = editor.view.someProp("handleTextInput", (handle) => handle(editor.view, from, to, char, () => editor.state.tr.insertText(char, from, to)));
    if (!handled) editor.view.dispatch(editor.state.tr.insertText(char, from, to));
  }
}

/** A paste of clipboard data as the browser would hand it to the view. */
export function paste(editor: Editor, data: Record<string, string>): boolean {
  const clipboardData = { types: Object.keys(data), getData: (kind: string) => data[kind] ?? "" };
  const event = { clipboardData, preventDefault() {} } as unknown as ClipboardEvent;
  const slice = editor.state.doc.slice(0, 0);
  return editor.view.someProp("handlePaste", (handle) => handle(editor.view, event, slice)) ?? false;
}

/** A copy as the browser sends it to the editor's element (also when the editor is read-only); what the clipboard then holds. */
export function copy(editor: Editor): Record<string, string> {
  const held: Record<string, string> = {};
  const clipboardData = {
    clearData: () => Object.keys(held).forEach((kind) => delete held[kind]),
    setData: (kind: string, value: string) => void (held[kind] = value),
    getData: (kind: string) => held[kind] ?? "",
  };
  const event = new Event("copy", { bubbles: true, cancelable: true });
  Object.defineProperty(event, "clipboardData", { value: clipboardData });
  editor.view.dom.dispatchEvent(event);
  return held;
}

/** Caret at the end of the block with the given top-level index. */
export function caretAtEndOf(editor: Editor, index: number): void {
  let pos = 0;
  for (let i = 0; i <= index; i++) pos += editor.state.doc.child(i).nodeSize;
  editor.commands.setTextSelection(pos - 1);
}

/**
 * Makes `dom`'s style that of an engine without scroll anchoring, whose styles
 * know no overflow anchor: there the view measures itself around each change
 * to keep its scroll place.
 */
export function withoutScrollAnchoring(dom: HTMLElement): void {
  const own: Record<PropertyKey, unknown> = {};
  const anchorless = new Proxy(dom.style, {
    has: (target, key) => (key === "overflowAnchor" ? key in own : key in target),
    get: (target, key) => (key === "overflowAnchor" ? own[key] : Reflect.get(target, key, target)),
    set: (target, key, value) => (key === "overflowAnchor" ? ((own[key] = value), true) : Reflect.set(target, key, value, target)),
    deleteProperty: (target, key) => (key === "overflowAnchor" ? delete own[key] : Reflect.deleteProperty(target, key)),
  });
  Object.defineProperty(dom, "style", { value: anchorless, configurable: true });
}
