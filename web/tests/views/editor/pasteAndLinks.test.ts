import type { Editor } from "@tiptap/core";
import { afterEach, describe, expect, it, vi } from "vitest";
import { LinkClicks } from "../../../src/views/editor/linkClicks";
import { PastePlainText } from "../../../src/views/editor/pastePlainText";
import { caretAtEndOf, makeEditor, markdownOf, paste } from "./harness";

let editor: Editor;
afterEach(() => editor?.destroy());

function withPaste(markdown: string) {
  const onRawPaste = vi.fn<(markdown: string) => void>();
  editor = makeEditor(markdown, [PastePlainText.configure({ onRawPaste: () => onRawPaste })]);
  return onRawPaste;
}

describe("plain-text paste", () => {
  it("reads Markdown: **x** becomes bold", () => {
    const onRawPaste = withPaste("a b");
    editor.commands.setTextSelection(2);
    expect(paste(editor, { "text/plain": "**x**" })).toBe(true);
    expect(markdownOf(editor)).toBe("a**x** b");
    expect(onRawPaste).not.toHaveBeenCalled();
  });

  it("sends text with a comment to raw editing with the text at the caret", () => {
    const onRawPaste = withPaste("# Title\n\nbefore after");
    editor.commands.setTextSelection(editor.state.doc.child(0).nodeSize + 8);
    expect(paste(editor, { "text/plain": "<!-- note -->" })).toBe(true);
    expect(onRawPaste).toHaveBeenCalledWith("# Title\n\nbefore <!-- note -->after");
    expect(markdownOf(editor)).toBe("# Title\n\nbefore after");
  });

  it("replaces the selection in the raw text", () => {
    const onRawPaste = withPaste("keep DROP keep");
    editor.commands.setTextSelection({ from: 6, to: 10 });
    paste(editor, { "text/plain": "![i](p.png)" });
    expect(onRawPaste).toHaveBeenCalledWith("keep ![i](p.png) keep");
  });

  it("leaves clipboard HTML and addresses over a selection to the editor", () => {
    withPaste("word");
    expect(paste(editor, { "text/plain": "x", "text/html": "<b>x</b>" })).toBe(false);
    editor.commands.setTextSelection({ from: 1, to: 5 });
    expect(paste(editor, { "text/plain": "https://x.test" })).toBe(false);
  });
});

describe("link clicks", () => {
  function click(target: Element, init: MouseEventInit = {}) {
    const event = new MouseEvent("click", { bubbles: true, cancelable: true, button: 0, ...init });
    target.dispatchEvent(event);
    return event;
  }

  function setup(markdown: string) {
    const openContact = vi.fn(async () => {});
    editor = makeEditor(markdown, [LinkClicks.configure({ openContact })]);
    caretAtEndOf(editor, 0);
    return { openContact, link: editor.view.dom.querySelector("a")! };
  }

  it("never follows a link", () => {
    const { link, openContact } = setup("[site](https://x.test)");
    expect(click(link).defaultPrevented).toBe(true);
    expect(openContact).not.toHaveBeenCalled();
  });

  it("opens a contact on Ctrl+click through the view's click handling", () => {
    const { link, openContact } = setup("[Ada](addressbook://ab:12)");
    const plain = new MouseEvent("click", { button: 0 });
    Object.defineProperty(plain, "target", { value: link });
    expect(editor.view.someProp("handleClick", (handle) => handle(editor.view, 2, plain))).toBeFalsy();
    const event = new MouseEvent("click", { ctrlKey: true, button: 0 });
    Object.defineProperty(event, "target", { value: link });
    expect(editor.view.someProp("handleClick", (handle) => handle(editor.view, 2, event))).toBe(true);
    expect(openContact).toHaveBeenCalledWith("ab:12");
  });

  it("logs a failed contact open", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const openContact = vi.fn(() => Promise.reject(new Error("gone")));
    editor = makeEditor("[Ada](addressbook://ab)", [LinkClicks.configure({ openContact })]);
    const event = new MouseEvent("click", { metaKey: true, button: 0 });
    Object.defineProperty(event, "target", { value: editor.view.dom.querySelector("a") });
    editor.view.someProp("handleClick", (handle) => handle(editor.view, 2, event));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(error).toHaveBeenCalledWith("Failed to open contact:", expect.any(Error));
  });

  it("renders no address for a link whose scheme is refused", () => {
    editor = makeEditor("x");
    editor.commands.insertContent({ type: "text", text: "bad", marks: [{ type: "link", attrs: { href: "javascript:alert(1)" } }] });
    expect(editor.view.dom.querySelector("a")?.getAttribute("href")).toBe("");
  });
});
