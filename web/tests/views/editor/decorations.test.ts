import type { Editor } from "@tiptap/core";
import { DecorationSet } from "@tiptap/pm/view";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CodeHighlight, codeSpans } from "../../../src/views/editor/codeHighlight";
import { HeadingMarks } from "../../../src/views/editor/headingMarks";
import { Placeholder } from "../../../src/views/editor/placeholder";
import { TableColumns } from "../../../src/views/editor/tables/tableColumns";
import { makeEditor, markdownOf } from "./harness";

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

  it("keeps code colours and column grips through edits as drawing them afresh gives", () => {
    const code = (n: number) => `\`\`\`js\nconst value${n} = ${n};\n\`\`\``;
    const grid = "| a | b |\n| --- | --- |\n| 1 | 2 |";
    const blocks = Array.from({ length: 12 }, (_, i) => [code(i), grid, `Paragraph ${i}`][i % 3]).join("\n\n");
    const extensions = [CodeHighlight, TableColumns];
    editor = makeEditor(blocks, extensions);
    const posOf = (index: number) => {
      let pos = 0;
      for (let i = 0; i < index; i++) pos += editor.state.doc.child(i).nodeSize;
      return pos;
    };
    const edits: [string, () => void][] = [
      ["typing before the code and tables", () => editor.commands.insertContentAt(posOf(2) + 1, "moved ")],
      ["typing in a code block", () => editor.commands.insertContentAt(posOf(3) + 1, "let more = 1; ")],
      ["typing in a code block near the end", () => editor.commands.insertContentAt(posOf(9) + 1, "let late = 2; ")],
      ["changing a code block's language", () => editor.view.dispatch(editor.state.tr.setNodeAttribute(posOf(6), "language", "python"))],
      ["removing a code block", () => editor.view.dispatch(editor.state.tr.delete(posOf(0), posOf(1)))],
      ["typing in a table cell", () => editor.commands.insertContentAt(posOf(0) + 4, "wide ")],
      ["removing a table", () => editor.view.dispatch(editor.state.tr.delete(posOf(3), posOf(4)))],
      ["adding a table", () => editor.commands.insertContentAt(posOf(1), "<table><tr><th>x</th><th>y</th><th>z</th></tr><tr><td>1</td><td>2</td><td>3</td></tr></table>")],
    ];
    for (const [name, edit] of edits) {
      edit();
      const fresh = makeEditor(markdownOf(editor), extensions);
      expect(markdownOf(fresh), name).toBe(markdownOf(editor));
      expect(editor.view.dom.innerHTML, name).toBe(fresh.view.dom.innerHTML);
      fresh.destroy();
    }
  });

  it("titles each column grip with the column-move keys as this desktop names them", () => {
    editor = makeEditor("| a | b |\n| --- | --- |\n| 1 | 2 |", [TableColumns]);
    const titles = [...editor.view.dom.querySelectorAll<HTMLElement>(".table-column-grip")].map((grip) => grip.title);
    expect(titles).toEqual(["Drag to move this column (Ctrl+Alt+← / Ctrl+Alt+→)", "Drag to move this column (Ctrl+Alt+← / Ctrl+Alt+→)"]);
  });

  it("marks the heading that holds the caret with its level", () => {
    editor = makeEditor("### Title\n\nbody", [HeadingMarks]);
    editor.commands.setTextSelection(3);
    expect(editor.view.dom.querySelector("h3.has-cursor .heading-mark")?.textContent).toBe("### ");
    editor.commands.setTextSelection(editor.state.doc.content.size - 1);
    expect(editor.view.dom.querySelector(".has-cursor, .heading-mark")).toBeNull();
  });

  it("keeps the heading's marks while typing in it, made again only when the caret enters a heading or its level changes", () => {
    editor = makeEditor("### Title\n\nbody\n\n## Other", [HeadingMarks]);
    // Inside the block whose text is `text`.
    const inside = (text: string) => {
      let at = -1;
      editor.state.doc.descendants((node, pos) => void (node.isTextblock && node.textContent === text && (at = pos + 2)));
      return at;
    };
    editor.commands.setTextSelection(inside("body"));
    expect(editor.view.dom.querySelector(".has-cursor")).toBeNull();
    const made = vi.spyOn(DecorationSet, "create");
    editor.commands.setTextSelection(3);
    for (const char of "abc") editor.commands.insertContent(char);
    expect(editor.view.dom.querySelector("h3.has-cursor")?.textContent).toBe("### Tiabctle");
    expect(made).toHaveBeenCalledTimes(1);
    // Another heading, then a level change: each drawn once more.
    editor.commands.setTextSelection(inside("Other"));
    expect(editor.view.dom.querySelector("h2.has-cursor .heading-mark")?.textContent).toBe("## ");
    editor.commands.setHeading({ level: 1 });
    expect(editor.view.dom.querySelector("h1.has-cursor .heading-mark")?.textContent).toBe("# ");
    expect(made).toHaveBeenCalledTimes(3);
    // Typing before the heading moves its marks with it.
    editor.view.dispatch(editor.state.tr.insertText("x", inside("body")));
    expect(editor.view.dom.querySelectorAll(".has-cursor")).toHaveLength(1);
    expect(editor.view.dom.querySelector("h1.has-cursor")?.textContent).toBe("# Other");
    made.mockRestore();
  });

  it("shows the placeholder only in an empty document", () => {
    editor = makeEditor("", [Placeholder.configure({ text: "Write…" })]);
    expect(editor.view.dom.querySelector(".is-editor-empty")?.getAttribute("data-placeholder")).toBe("Write…");
    editor.commands.insertContent("x");
    expect(editor.view.dom.querySelector(".is-editor-empty")).toBeNull();
  });
});
