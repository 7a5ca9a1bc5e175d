import type { Editor } from "@tiptap/core";
import { afterEach, describe, expect, it } from "vitest";
import { OWN_TYPING_BLOCKS, OwnTyping } from "../../../src/views/editor/ownTyping";
import { makeEditor, markdownOf } from "./harness";

let editor: Editor;
afterEach(() => editor?.destroy());

const filler = Array.from({ length: OWN_TYPING_BLOCKS }, (_, index) => `Line ${index}`).join("\n\n");

/** A key as the engine hands it to the editor; true when the editor kept the engine from acting on it. */
function key(type: "keypress" | "keydown", init: KeyboardEventInit): boolean {
  const event = new KeyboardEvent(type, { bubbles: true, cancelable: true, ...init });
  editor.view.dom.dispatchEvent(event);
  return event.defaultPrevented;
}
const typeKey = (char: string) => key("keypress", { key: char, charCode: char.codePointAt(0) });
const caretAtEnd = () => editor.commands.setTextSelection(editor.state.doc.child(0).nodeSize - 1);
const firstBlock = () => editor.state.doc.child(0).textContent;

describe("typing in a long document", () => {
  it("types characters itself, through the input rules, and leaves control characters to the engine", () => {
    editor = makeEditor(`start\n\n${filler}`, [OwnTyping]);
    caretAtEnd();
    for (const char of " **bold**") expect(typeKey(char)).toBe(true);
    expect(markdownOf(editor).split("\n\n")[0]).toBe("start **bold**");
    expect(key("keypress", { key: "Tab", charCode: 9 })).toBe(false);
    expect(firstBlock()).toBe("start bold");
  });

  it.each([
    ["Backspace", "ab👩‍👧", 7, "ab"],
    ["Backspace", "ae\u0301", 3, "a"],
    ["Delete", "ae\u0301z", 1, "az"],
  ])("%s in %j deletes the whole character beside the caret", (name, text, offset, left) => {
    editor = makeEditor(`${text}\n\n${filler}`, [OwnTyping]);
    editor.commands.setTextSelection(1 + offset);
    expect(key("keydown", { key: name })).toBe(true);
    expect(firstBlock()).toBe(left);
  });

  it("leaves typing in a short document, and deleting at a block's edge, to the engine and the editor's keys", () => {
    editor = makeEditor("start\n\nmore", [OwnTyping]);
    caretAtEnd();
    expect(typeKey("x")).toBe(false);
    editor.destroy();
    editor = makeEditor(`start\n\n${filler}`, [OwnTyping]);
    editor.commands.setTextSelection(editor.state.doc.child(0).nodeSize + 1);
    expect(key("keydown", { key: "Backspace" })).toBe(true);
    expect(firstBlock()).toBe("startLine 0");
  });
});
