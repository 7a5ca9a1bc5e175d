import type { Editor } from "@tiptap/core";
import { afterEach, describe, expect, it } from "vitest";
import { CodeHighlight, codeSpans } from "../../../src/views/editor/codeHighlight";
import { HeadingMarks } from "../../../src/views/editor/headingMarks";
import { Placeholder } from "../../../src/views/editor/placeholder";
import { makeEditor } from "./harness";

let editor: Editor;
afterEach(() => editor?.destroy());

describe("decorations", () => {
  it.each([
    ["js", true],
    ["typescript", true],
    ["cobol", false],
    ["", false],
  ])("colours code in %j: %s", (language, coloured) => {
    editor = makeEditor(`\`\`\`${language}\nconst answer = 42;\n\`\`\``, [CodeHighlight]);
    expect(codeSpans(editor.state.doc.firstChild!).length > 0).toBe(coloured);
    expect(editor.view.dom.querySelector("[class^=hljs-]") !== null).toBe(coloured);
  });

  it("marks the heading that holds the caret with its level", () => {
    editor = makeEditor("### Title\n\nbody", [HeadingMarks]);
    editor.commands.setTextSelection(3);
    expect(editor.view.dom.querySelector("h3.has-cursor .heading-mark")?.textContent).toBe("### ");
    editor.commands.setTextSelection(editor.state.doc.content.size - 1);
    expect(editor.view.dom.querySelector(".has-cursor, .heading-mark")).toBeNull();
  });

  it("shows the placeholder only in an empty document", () => {
    editor = makeEditor("", [Placeholder.configure({ text: "Write…" })]);
    expect(editor.view.dom.querySelector(".is-editor-empty")?.getAttribute("data-placeholder")).toBe("Write…");
    editor.commands.insertContent("x");
    expect(editor.view.dom.querySelector(".is-editor-empty")).toBeNull();
  });
});
