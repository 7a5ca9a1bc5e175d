import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { AllSelection, TextSelection } from "@tiptap/pm/state";
import { afterEach, describe, expect, it } from "vitest";
import { parseMarkdown, writeMarkdown } from "../../../src/model/markdown";
import { regroup, type BlockGroupOptions } from "../../../src/views/editor/blockGroups";
import { documentSchema } from "../../../src/views/editor/documentExtensions";
import { releaseEditor, showInEditor, takeEditor, type KeptEditor } from "../../../src/views/editor/keptEditor";
import { markdownOf, press } from "./harness";

const BINDING = { loaded() {}, update() {}, arrowEdge: () => undefined, rawPaste() {} };
// Every block in a group of its own, as a long document is grouped when it loads.
const EVERY_BLOCK: BlockGroupOptions = { groupFrom: 1, ungroupBelow: 0, size: 1 };

/** The position `offset` characters after the start of the first text that holds `needle`. */
function at(doc: ProseMirrorNode, needle: string, offset = 0): number {
  let found = -1;
  doc.descendants((node, pos) => {
    if (found < 0 && node.isText && node.text!.includes(needle)) found = pos + node.text!.indexOf(needle) + offset;
    return found < 0;
  });
  if (found < 0) throw new Error(`no text ${needle}`);
  return found;
}

// A new line in code is the split there.
const plain = (doc: ProseMirrorNode, from: number, to: number) => doc.textBetween(from, to, "").replaceAll("\n", "");

let kept: KeptEditor | null = null;
afterEach(() => {
  if (kept) releaseEditor(kept);
  kept = null;
});

/** The kept editor showing `markdown`, grouped or not, with the selection from one text to another. */
function selectIn(markdown: string, grouped: boolean, from: [string, number], to: [string, number]) {
  kept ??= takeEditor("", BINDING, true);
  const { editor } = kept;
  showInEditor(kept, parseMarkdown(markdown, documentSchema()));
  if (grouped) {
    const tr = editor.state.tr;
    regroup(tr, EVERY_BLOCK);
    editor.view.dispatch(tr.setMeta("addToHistory", false));
  }
  const { doc } = editor.state;
  const range = { from: at(doc, ...from), to: at(doc, ...to) };
  editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(doc, range.from, range.to)));
  return { editor, outside: plain(doc, 0, range.from) + plain(doc, range.to, doc.content.size) };
}

const LIST_AND_MORE = ["Intro words", "- one\n- two\n  - nested", "1. first\n2. second", "Middle words", "```\ncode line\nmore code\n```", "> quoted line", "Last words"].join("\n\n");
const HEADING_FIRST = ["# Title here", "Plain words", "- item one\n- item two"].join("\n\n");

describe("Enter over a selection that spans blocks", () => {
  // Most from a block's start, where the editor's own split threw or split elsewhere; the rest are paths it got right.
  const shapes: [name: string, markdown: string, from: [string, number], to: [string, number]][] = [
    ["from a list item's start into a paragraph", LIST_AND_MORE, ["one", 0], ["Middle", 3]],
    ["from a list item's start to the end of a nested item", LIST_AND_MORE, ["one", 0], ["nested", 6]],
    ["from a bullet item's start into a numbered list", LIST_AND_MORE, ["one", 0], ["first", 2]],
    ["from a numbered item's start into the next item", LIST_AND_MORE, ["first", 0], ["second", 3]],
    ["from a nested item's start into a code block", LIST_AND_MORE, ["nested", 0], ["more code", 2]],
    ["from a code block's start into a quote", LIST_AND_MORE, ["code line", 0], ["quoted", 3]],
    ["from a quote's start into the last paragraph", LIST_AND_MORE, ["quoted", 0], ["Last", 2]],
    ["from a heading's start to a paragraph's start", HEADING_FIRST, ["Title", 0], ["Plain", 0]],
    ["from a heading's start into a list", HEADING_FIRST, ["Title", 0], ["item two", 4]],
    ["from a paragraph's start into a list", HEADING_FIRST, ["Plain", 0], ["item one", 2]],
    ["from inside a paragraph into a code block", LIST_AND_MORE, ["Middle", 4], ["code line", 4]],
    ["from inside a list item into a paragraph", LIST_AND_MORE, ["two", 1], ["Middle", 3]],
    ["within one paragraph", LIST_AND_MORE, ["Middle", 1], ["Middle", 8]],
  ];

  it.each(shapes.flatMap(([name, ...rest]) => [false, true].map((grouped) => [`${name}${grouped ? ", in groups" : ""}`, grouped, ...rest] as const)))(
    "%s deletes it and splits as Backspace then Enter would",
    (_name, grouped, markdown, from, to) => {
      const expected = selectIn(markdown, grouped, from, to).editor;
      press(expected, "Backspace");
      press(expected, "Enter");
      const wanted = { markdown: markdownOf(expected), caret: expected.state.selection.from };

      const { editor, outside } = selectIn(markdown, grouped, from, to);
      expect(() => press(editor, "Enter")).not.toThrow();
      expect({ markdown: markdownOf(editor), caret: editor.state.selection.from }).toEqual(wanted);
      // Nothing outside the selection is lost; the split only adds a block's edge.
      expect(plain(editor.state.doc, 0, editor.state.doc.content.size)).toBe(outside);
      editor.commands.undo();
      expect(markdownOf(editor)).toBe(writeMarkdown(parseMarkdown(markdown, documentSchema())));
    },
  );

  it.each([false, true])("over the whole document replaces it as Backspace then Enter would, in one undo step (in groups: %s)", (grouped) => {
    const selected = () => {
      const { editor } = selectIn(LIST_AND_MORE, grouped, ["Intro", 0], ["Intro", 1]);
      editor.view.dispatch(editor.state.tr.setSelection(new AllSelection(editor.state.doc)));
      return editor;
    };
    const expected = selected();
    press(expected, "Backspace");
    press(expected, "Enter");
    const wanted = { doc: expected.state.doc.toJSON(), caret: expected.state.selection.from };
    const editor = selected();
    press(editor, "Enter");
    expect({ doc: editor.state.doc.toJSON(), caret: editor.state.selection.from }).toEqual(wanted);
    editor.commands.undo();
    expect(markdownOf(editor)).toBe(writeMarkdown(parseMarkdown(LIST_AND_MORE, documentSchema())));
  });
});
