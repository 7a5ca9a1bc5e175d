import type { Editor } from "@tiptap/core";
import { afterEach, describe, expect, it, vi } from "vitest";
import { EditorKeys } from "../../../src/views/editor/editorKeys";
import { BlockShortcuts, headingLevelForEnter, spaceRuleFor } from "../../../src/views/editor/spaceRules";
import { caretAtEndOf, copy, makeEditor, markdownOf, press, type } from "./harness";

let editor: Editor;
afterEach(() => editor?.destroy());

describe("Space rules", () => {
  it.each([
    ["###", { kind: "heading", level: 3, remove: 3 }],
    ["#######", null],
    ["-", { kind: "bulletList", remove: 1 }],
    ["*", { kind: "bulletList", remove: 1 }],
    ["12.", { kind: "orderedList", start: 12, remove: 3 }],
    ["1.2", null],
    ["let x```", { kind: "codeBlock", remove: 3 }],
    [">", { kind: "blockquote", remove: 1 }],
    ["a>", null],
    ["word -", null],
  ])("%j gives %j", (text, rule) => {
    expect(spaceRuleFor(text)).toEqual(rule);
  });

  it.each([
    ["##", "## Title", "Title"],
    ["-", "* item", "item"],
    ["3.", "3. item", "item"],
    [">", "> quoted", "quoted"],
  ])("turns a block starting with %j into %j", (opener, expected, rest) => {
    editor = makeEditor("", [BlockShortcuts]);
    editor.view.dispatch(editor.state.tr.insertText(opener));
    expect(press(editor, " ")).toBe(true);
    type(editor, rest);
    expect(markdownOf(editor)).toBe(expected);
  });

  it("turns text ending in three backticks into a code block and keeps the text", () => {
    editor = makeEditor("let x```", [BlockShortcuts]);
    caretAtEndOf(editor, 0);
    press(editor, " ");
    expect(editor.state.doc.firstChild!.type.name).toBe("codeBlock");
    expect(markdownOf(editor)).toBe("```\nlet x\n```");
  });

  it("counts the end of the previous block in the ten positions", () => {
    editor = makeEditor("abc\n\nx", [BlockShortcuts]);
    caretAtEndOf(editor, 1);
    editor.view.dispatch(editor.state.tr.insertText("#", editor.state.selection.from - 1, editor.state.selection.from));
    expect(press(editor, " ")).toBe(false);
  });

  it("leaves code blocks alone", () => {
    editor = makeEditor("```\n#\n```", [BlockShortcuts]);
    caretAtEndOf(editor, 0);
    expect(press(editor, " ")).toBe(false);
  });
});

describe("Enter after a heading-like line", () => {
  it.each([
    ["## Notes", 2],
    ["#Notes", null],
    ["####### x", null],
  ])("%j continues with level %s", (text, level) => {
    expect(headingLevelForEnter(text)).toBe(level);
  });

  it("makes the new block a heading of that level", () => {
    editor = makeEditor("\\## Notes", [BlockShortcuts]);
    caretAtEndOf(editor, 0);
    expect(press(editor, "Enter")).toBe(true);
    type(editor, "Next");
    expect(markdownOf(editor)).toBe("\\## Notes\n\n## Next");
  });

  it("leaves a comment line in a code block to the code block", () => {
    editor = makeEditor("```python\n# comment\n```", [BlockShortcuts]);
    caretAtEndOf(editor, 0);
    press(editor, "Enter");
    type(editor, "x = 1");
    expect(markdownOf(editor)).toBe("```python\n# comment\nx = 1\n```");
  });
});

describe("editor keys", () => {
  it("turns a heading into a paragraph on Backspace at its start, and toggles levels", () => {
    editor = makeEditor("## Title", [EditorKeys]);
    editor.commands.setTextSelection(1);
    expect(press(editor, "Backspace")).toBe(true);
    expect(markdownOf(editor)).toBe("Title");
    press(editor, "4", { ctrlKey: true });
    expect(markdownOf(editor)).toBe("#### Title");
    press(editor, "0", { ctrlKey: true });
    expect(markdownOf(editor)).toBe("Title");
  });

  it.each([
    ["an editable editor", true],
    ["a read-only editor", false],
  ])("copying in %s puts the selection's Markdown on the clipboard as plain text", (_what, editable) => {
    editor = makeEditor("# Head\n\nsome **bold** text", [EditorKeys]);
    editor.setEditable(editable);
    editor.commands.selectAll();
    expect(copy(editor)).toEqual({ "text/plain": "# Head\n\nsome **bold** text" });
  });

  it("copies the Markdown of a selection inside one paragraph", () => {
    editor = makeEditor("some **bold** text", [EditorKeys]);
    editor.setEditable(false);
    editor.commands.setTextSelection({ from: 6, to: 15 });
    expect(copy(editor)).toEqual({ "text/plain": "**bold** text" });
  });

  // The view's own edge test needs layout, which jsdom lacks; it is stubbed here.
  it.each([
    ["Up in the first block", "ArrowUp", 0, true, ["up"]],
    ["Down in the last block", "ArrowDown", 1, true, ["down"]],
    ["Up in the last block", "ArrowUp", 1, true, []],
    ["Up with a host that declines", "ArrowUp", 0, false, ["up"]],
  ])("%s", (_name, key, block, hostMoved, calls) => {
    const onArrowEdge = vi.fn((_direction: "up" | "down") => hostMoved);
    editor = makeEditor("first\n\nsecond", [EditorKeys.configure({ onArrowEdge: () => onArrowEdge })]);
    vi.spyOn(editor.view, "endOfTextblock").mockReturnValue(true);
    caretAtEndOf(editor, block);
    expect(press(editor, key)).toBe(calls.length > 0 && hostMoved);
    expect(onArrowEdge.mock.calls.map(([direction]) => direction)).toEqual(calls);
  });

  it.each([
    ["Up in the first text block after a leading page marker", "<!-- @tab:a:A -->\n\nfirst\n\nsecond", "ArrowUp", 1, ["up"]],
    ["Up in a later block after a leading rule", "---\n\nfirst\n\nsecond", "ArrowUp", 2, []],
  ])("%s", (_name, markdown, key, block, calls) => {
    const onArrowEdge = vi.fn((_direction: "up" | "down") => true);
    editor = makeEditor(markdown, [EditorKeys.configure({ onArrowEdge: () => onArrowEdge })]);
    vi.spyOn(editor.view, "endOfTextblock").mockReturnValue(true);
    caretAtEndOf(editor, block);
    press(editor, key);
    expect(onArrowEdge.mock.calls.map(([direction]) => direction)).toEqual(calls);
  });

  it("leaves Ctrl+C to the browser's copy, and copies nothing without a selection", () => {
    editor = makeEditor("x", [EditorKeys]);
    expect(press(editor, "c", { ctrlKey: true })).toBe(false);
    expect(copy(editor)).toEqual({});
  });
});

describe("undo and redo", () => {
  it("undoes and redoes typing", () => {
    editor = makeEditor("start");
    caretAtEndOf(editor, 0);
    type(editor, " more");
    expect(markdownOf(editor)).toBe("start more");
    editor.commands.undo();
    expect(markdownOf(editor)).toBe("start");
    editor.commands.redo();
    expect(markdownOf(editor)).toBe("start more");
  });
});

describe("typography", () => {
  it("replaces dashes and ellipses while typing", async () => {
    const { Typography } = await import("../../../src/views/editor/typography");
    editor = makeEditor("", [Typography]);
    type(editor, "a -- b... c -> d");
    expect(editor.state.doc.textContent).toBe("a — b… c → d");
  });

  it.each([
    ["2x3", "2×3"],
    ["4 * 5", "4 × 5"],
    ["m^2 and m^3", "m² and m³"],
    ["(c) (tm) (r) +/- != << >>", "© ™ ® ± ≠ « »"],
    ['say "hi" it\'s', "say “hi” it’s"],
  ])("turns %j into %j", async (typed, shown) => {
    const { Typography } = await import("../../../src/views/editor/typography");
    editor = makeEditor("", [Typography]);
    type(editor, typed);
    expect(editor.state.doc.textContent).toBe(shown);
  });
});
