import type { Editor } from "@tiptap/core";
import { Slice, type Node as ProseMirrorNode } from "@tiptap/pm/model";
import { undoDepth } from "@tiptap/pm/history";
import { EditorState, TextSelection } from "@tiptap/pm/state";
import { dropPoint } from "@tiptap/pm/transform";
import { afterEach, describe, expect, it } from "vitest";
import { forEachTopBlock, IncrementalMarkdownWriter, isBlockGroup, sliceWithoutGroups, topBlockCount, UNPAGED_PREFIX_ID, writeMarkdown } from "../../../src/model/markdown";
import { BlockGroups, regroup, type BlockGroupOptions } from "../../../src/views/editor/blockGroups";
import { changedStretch } from "../../../src/views/editor/changedBlocks";
import { EditorKeys } from "../../../src/views/editor/editorKeys";
import { hiddenBlocks } from "../../../src/views/editor/pageFilter";
import { PastePlainText } from "../../../src/views/editor/pastePlainText";
import { visualHeadings, visualMarkers } from "../../../src/views/editor/visualOutline";
import { read, ROUND_TRIPS } from "../../model/markdown/fixtures";
import { copy, makeEditor, markdownOf, paste, press, type } from "./harness";

// Every block in a group of its own (the last one stays loose): each boundary is a group's edge.
const EVERY_BLOCK: BlockGroupOptions = { groupFrom: 1, ungroupBelow: 0, size: 1 };

function grouped(doc: ProseMirrorNode, options = EVERY_BLOCK): ProseMirrorNode {
  const tr = EditorState.create({ doc }).tr;
  regroup(tr, options);
  return tr.doc;
}

const groupSizes = (doc: ProseMirrorNode) => doc.content.content.filter(isBlockGroup).map((group) => group.childCount);

let editor: Editor;
let flat: Editor;
afterEach(() => {
  editor?.destroy();
  flat?.destroy();
});

const PASTE = PastePlainText.configure({ onRawPaste: () => undefined });

/** Groups the editor's document as loading it would, as no edit of the user's. */
function groupNow(target: Editor, options: BlockGroupOptions): void {
  const tr = target.state.tr;
  regroup(tr, options);
  target.view.dispatch(tr.setMeta("addToHistory", false));
}

/** The position before the `index`th top-level block. */
function blockPos(doc: ProseMirrorNode, index: number): number {
  let found = -1;
  let seen = 0;
  forEachTopBlock(doc, (_, pos) => void (seen++ === index && (found = pos)));
  return found;
}

const INPUTS = ROUND_TRIPS.map(([, input]) => input).filter(Boolean);

describe("groups in the written Markdown", () => {
  // Each pair of fidelity cases side by side, with a group's edge between every two blocks.
  const pairs = INPUTS.flatMap((first) => INPUTS.map((second) => `${first}\n\n${second}\n\n${first}\n\n${second}`));

  it("writes every fidelity case, alone and beside every other, byte for byte as without groups", () => {
    for (const text of [...INPUTS, ...pairs]) {
      const flat = read(text);
      const doc = grouped(flat);
      const written = writeMarkdown(flat);
      if (flat.childCount > 3) expect(doc.content.content.some(isBlockGroup), text).toBe(true);
      expect(writeMarkdown(doc), text).toBe(written);
      expect(new IncrementalMarkdownWriter().write(doc), text).toBe(written);
    }
  });

  it("rewrites only the changed group's blocks and stays equal to the flat write through edits", () => {
    const text = Array.from({ length: 60 }, (_, index) => (index % 4 === 0 ? `## H${index}` : index % 4 === 1 ? `- a${index}\n- b` : `Text ${index}`)).join("\n\n");
    const writer = new IncrementalMarkdownWriter();
    let state = EditorState.create({ doc: grouped(read(text), { groupFrom: 1, ungroupBelow: 0, size: 8 }) });
    writer.write(state.doc);
    for (const at of [3, 200, state.doc.content.size - 3]) {
      const $at = state.doc.resolve(at);
      state = state.apply(state.tr.insertText("x", $at.parent.isTextblock ? at : TextSelection.near($at).from));
      expect(writer.write(state.doc)).toBe(writeMarkdown(read(writeMarkdown(state.doc))));
    }
  });
});

describe("regrouping", () => {
  const blocks = (count: number) => read(Array.from({ length: count }, (_, index) => `Block ${index}`).join("\n\n"));
  const options: BlockGroupOptions = { groupFrom: 40, ungroupBelow: 20, size: 8 };

  it.each([
    ["a short document keeps no groups", 39, []],
    ["a long one is grouped, its last block loose", 41, [8, 8, 8, 8, 8]],
  ])("%s", (_name, count, sizes) => {
    const doc = grouped(blocks(count), options);
    expect(groupSizes(doc)).toEqual(sizes);
    expect(isBlockGroup(doc.lastChild)).toBe(false);
    expect(topBlockCount(doc)).toBe(count);
  });

  it("keeps groups within bounds after edits, without an undo step of its own, and ungroups a document that got short", () => {
    editor = makeEditor(Array.from({ length: 60 }, (_, index) => `Block ${index}`).join("\n\n"), [BlockGroups.configure(options), PASTE]);
    groupNow(editor, options);
    const original = markdownOf(editor);
    const within = () => groupSizes(editor.state.doc).every((size) => size * 4 >= options.size && size <= 2 * options.size);
    expect(within()).toBe(true);
    // Many blocks pasted into one group: it is split.
    editor.commands.setTextSelection(3);
    paste(editor, { "text/plain": Array.from({ length: 30 }, (_, index) => `Pasted ${index}`).join("\n\n") });
    expect(within()).toBe(true);
    expect(topBlockCount(editor.state.doc)).toBe(89);
    editor.commands.undo();
    expect(markdownOf(editor)).toBe(original);
    editor.commands.redo();
    expect(markdownOf(editor)).toContain("Pasted 29");
    editor.commands.undo();
    expect(markdownOf(editor)).toBe(original);
    // A group emptied but for one block joins its neighbour.
    const children = editor.state.doc.content.content;
    const second = blockPos(editor.state.doc, children[0]!.childCount) - 1;
    editor.view.dispatch(editor.state.tr.delete(second + 1 + children[1]!.firstChild!.nodeSize, second + children[1]!.nodeSize - 1));
    expect(within()).toBe(true);
    expect(editor.state.doc.childCount).toBeLessThan(children.length);
    // Most blocks deleted: the short document loses its groups.
    editor.view.dispatch(editor.state.tr.delete(blockPos(editor.state.doc, 2), blockPos(editor.state.doc, topBlockCount(editor.state.doc) - 3)));
    expect(groupSizes(editor.state.doc)).toEqual([]);
    editor.commands.undo();
    editor.commands.undo();
    expect(markdownOf(editor)).toBe(original);
  });
});

const DOCUMENT = ["# Title", "First paragraph", "- one\n- two", "Second paragraph", "```\ncode\n```", "> quoted", "Last words"].join("\n\n");

/** The start (or end) of the text in the `index`th top-level block's first (last) text block. */
function textEdge(doc: ProseMirrorNode, index: number, end: boolean): number {
  let found = -1;
  let seen = 0;
  forEachTopBlock(doc, (block, pos) => {
    if (seen++ !== index) return;
    block.descendants((node, inner) => {
      if (node.isTextblock && (end || found < 0)) found = pos + 1 + inner + 1 + (end ? node.content.size : 0);
      return !node.isTextblock;
    });
    if (block.isTextblock) found = pos + 1 + (end ? block.content.size : 0);
  });
  return found;
}

/** The caret's place as a reader sees it: the text of its block and its offset there. */
const caret = (target: Editor) => {
  const { $head } = target.state.selection;
  return [$head.parent.textContent, $head.parentOffset];
};

const CODE_FIRST = ["```\ncode\n```", "First paragraph", "Second paragraph", "Last words"].join("\n\n");

/** The caret stands at its text block's edge, which the engine would measure (the test page lays nothing out). */
const atBlockEdge = (target: Editor) => Object.assign(target.view, { endOfTextblock: () => true });

describe("editing across a group's edge, as without groups", () => {
  const actions: [string, (target: Editor) => void, string?][] = [
    ["Backspace at a block's start joins it to the paragraph before", (target) => {
      target.commands.setTextSelection(textEdge(target.state.doc, 3, false));
      press(target, "Backspace");
    }],
    ["Delete at a block's end joins the next one", (target) => {
      target.commands.setTextSelection(textEdge(target.state.doc, 1, true));
      press(target, "Delete");
    }],
    ["Delete at a list's end takes the next paragraph into the list, and joins nothing far away", (target) => {
      target.commands.setTextSelection(textEdge(target.state.doc, 2, true));
      press(target, "Delete");
    }],
    ["Backspace at a paragraph's start after a list goes into the list", (target) => {
      target.commands.setTextSelection(textEdge(target.state.doc, 3, false));
      press(target, "Backspace");
      press(target, "Backspace");
    }],
    ["Backspace after a code block", (target) => {
      target.commands.setTextSelection(textEdge(target.state.doc, 5, false));
      press(target, "Backspace");
      press(target, "Backspace");
    }],
    ["Delete before the loose last block", (target) => {
      target.commands.setTextSelection(textEdge(target.state.doc, 5, true));
      press(target, "Delete");
    }],
    ["Backspace at the loose last block's start", (target) => {
      target.commands.setTextSelection(textEdge(target.state.doc, 6, false));
      press(target, "Backspace");
    }],
    ["Enter at a block's start and end", (target) => {
      target.commands.setTextSelection(textEdge(target.state.doc, 3, false));
      target.commands.enter();
      target.commands.setTextSelection(textEdge(target.state.doc, 1, true));
      target.commands.enter();
      type(target, "new");
    }],
    ["typing over a selection from one group into another", (target) => {
      target.commands.setTextSelection({ from: textEdge(target.state.doc, 1, false) + 3, to: textEdge(target.state.doc, 3, false) + 4 });
      type(target, "X");
    }],
    ["select all and delete", (target) => {
      target.commands.selectAll();
      press(target, "Backspace");
      type(target, "fresh");
    }],
    ["pasting many blocks", (target) => {
      target.commands.setTextSelection(textEdge(target.state.doc, 1, true));
      paste(target, { "text/plain": "a\n\n## b\n\n- c\n\nd" });
    }],
    ["Enter on an empty line, at a group's end and at its start, makes a new line each time", (target) => {
      target.commands.setTextSelection(textEdge(target.state.doc, 1, true));
      for (let count = 0; count < 3; count++) press(target, "Enter");
      type(target, "new");
      target.commands.setTextSelection(textEdge(target.state.doc, 6, false));
      press(target, "Enter");
      target.commands.setTextSelection(textEdge(target.state.doc, 6, false));
      press(target, "Enter");
      type(target, "more");
    }],
    ["Tab at a block's start moves it into the list before it", (target) => {
      target.commands.setTextSelection(textEdge(target.state.doc, 3, false));
      press(target, "Tab");
      type(target, "!");
    }],
    ["the arrow down at a code block's end goes on into the next block", (target) => {
      target.commands.setTextSelection(textEdge(target.state.doc, 4, true));
      atBlockEdge(target);
      press(target, "ArrowDown");
      type(target, "x");
    }],
    ["the arrow up at the start of a code block that opens the document makes a line before it", (target) => {
      target.commands.setTextSelection(textEdge(target.state.doc, 0, false));
      atBlockEdge(target);
      press(target, "ArrowUp");
      type(target, "x");
    }, CODE_FIRST],
    ["Backspace at the document's very start", (target) => {
      target.commands.setTextSelection(textEdge(target.state.doc, 0, false));
      press(target, "Backspace");
      type(target, "x");
    }, "First\n\nSecond\n\nThird\n\nLast"],
  ];

  it.each(actions)("%s, and undo and redo of it", (_name, act, text = DOCUMENT) => {
    flat = makeEditor(text, [PASTE]);
    editor = makeEditor(text, [BlockGroups.configure(EVERY_BLOCK), PASTE]);
    groupNow(editor, EVERY_BLOCK);
    expect(editor.state.doc.content.content.filter(isBlockGroup).length).toBeGreaterThan(1);
    const before = markdownOf(editor);
    act(flat);
    act(editor);
    expect(markdownOf(editor)).toBe(markdownOf(flat));
    expect(caret(editor)).toEqual(caret(flat));
    // Taking a group's edge away before a key is no step of its own to undo.
    expect(undoDepth(editor.state)).toBe(undoDepth(flat.state));
    const after = markdownOf(editor);
    for (let step = 0; step < 3; step++) {
      editor.commands.undo();
      flat.commands.undo();
    }
    expect(markdownOf(editor)).toBe(before);
    editor.commands.redo();
    flat.commands.redo();
    expect(markdownOf(editor)).toBe(markdownOf(flat));
    for (let step = 0; step < 3; step++) editor.commands.redo();
    expect(markdownOf(editor)).toBe(after);
  });

  it("joins nothing at the edge of a group and a loose quote at Delete at a list's end", () => {
    const text = ["First", "- one\n- two", "Middle", "> quoted"].join("\n\n");
    flat = makeEditor(text);
    editor = makeEditor(text, [BlockGroups.configure(EVERY_BLOCK)]);
    groupNow(editor, EVERY_BLOCK);
    for (const target of [flat, editor]) {
      target.commands.setTextSelection(textEdge(target.state.doc, 1, true));
      press(target, "Delete");
    }
    expect(markdownOf(editor)).toBe(markdownOf(flat));
    expect(caret(editor)).toEqual(caret(flat));
    editor.commands.undo();
    expect(markdownOf(editor)).toBe(writeMarkdown(read(text)));
  });

  // Groups of one or two blocks: the heading stands second in its group, the next paragraph in the next group.
  const PAIRS: BlockGroupOptions = { groupFrom: 1, ungroupBelow: 0, size: 2 };
  const HEADING_SECOND = ["Intro", "Part", "## Body", "More words", "Closing", "Last"].join("\n\n");
  /** A cut as the browser sends it to the editor's element. */
  const cut = (target: Editor) => {
    const event = new Event("cut", { bubbles: true, cancelable: true });
    Object.defineProperty(event, "clipboardData", { value: { clearData() {}, setData() {}, getData: () => "" } });
    target.view.dom.dispatchEvent(event);
  };

  it.each([
    ["Backspace", (target: Editor) => void press(target, "Backspace")],
    ["Delete", (target: Editor) => void press(target, "Delete")],
    ["Enter", (target: Editor) => void press(target, "Enter")],
    ["a cut", cut],
  ])("%s over a selection from a block's start into the next group keeps the blocks at its ends as without groups", (_name, act) => {
    flat = makeEditor(HEADING_SECOND, [PASTE]);
    editor = makeEditor(HEADING_SECOND, [BlockGroups.configure(PAIRS), PASTE]);
    groupNow(editor, PAIRS);
    expect(groupSizes(editor.state.doc)).toEqual([1, 2, 2]);
    for (const target of [flat, editor]) {
      target.commands.setTextSelection({ from: textEdge(target.state.doc, 2, false), to: textEdge(target.state.doc, 3, false) + 3 });
      act(target);
    }
    expect(markdownOf(editor)).toBe(markdownOf(flat));
    expect(caret(editor)).toEqual(caret(flat));
    expect(undoDepth(editor.state)).toBe(undoDepth(flat.state));
    editor.commands.undo();
    expect(markdownOf(editor)).toBe(HEADING_SECOND);
  });

  it.each([
    ["typing", (target: Editor) => {
      const event = new KeyboardEvent("keypress", { key: "y", charCode: "y".charCodeAt(0), bubbles: true, cancelable: true });
      target.view.someProp("handleKeyPress", (handle) => handle(target.view, event));
      type(target, "y");
    }],
    ["a paste", (target: Editor) => void paste(target, { "text/plain": "pasted" })],
  ])("%s over a selection from a grouped list into the loose last one merges the lists as without groups", (_name, act) => {
    const text = ["- one\n- two", "Middle", "More", "1. first\n2. second"].join("\n\n");
    flat = makeEditor(text, [PASTE]);
    editor = makeEditor(text, [BlockGroups.configure(EVERY_BLOCK), PASTE]);
    groupNow(editor, EVERY_BLOCK);
    for (const target of [flat, editor]) {
      target.commands.setTextSelection({ from: textEdge(target.state.doc, 0, true) - 1, to: textEdge(target.state.doc, 3, false) + 2 });
      act(target);
    }
    expect(markdownOf(editor)).toBe(markdownOf(flat));
    expect(caret(editor)).toEqual(caret(flat));
    editor.commands.undo();
    expect(markdownOf(editor)).toBe(writeMarkdown(read(text)));
  });

  it.each([
    ["into a paragraph", 5, 3],
    ["between two blocks", 6, 0],
    ["to the start", 0, 0],
  ])("moves dragged blocks from several groups %s as without groups", (_name, target, offset) => {
    // What the view does with a drop: the dragged slice as copied, put where it fits nearest the drop point.
    const drop = (target: Editor, at: number) => {
      const slice = target.view.someProp("transformCopied", (f) => f(target.state.selection.content(), target.view)) ?? target.state.selection.content();
      const point = dropPoint(target.state.doc, at, slice) ?? at;
      const tr = target.state.tr.deleteSelection();
      tr.replaceRange(tr.mapping.map(point), tr.mapping.map(point), slice);
      target.view.dispatch(tr);
    };
    flat = makeEditor(DOCUMENT);
    editor = makeEditor(DOCUMENT, [BlockGroups.configure(EVERY_BLOCK)]);
    groupNow(editor, EVERY_BLOCK);
    const before = markdownOf(flat);
    for (const view of [flat, editor]) {
      const at = textEdge(view.state.doc, target, false) + offset;
      view.commands.setTextSelection({ from: textEdge(view.state.doc, 1, false), to: textEdge(view.state.doc, 3, true) });
      drop(view, at);
    }
    expect(markdownOf(editor)).toBe(markdownOf(flat));
    expect(markdownOf(editor)).not.toBe(before);
  });

  it("draws the caret's group whole wherever the caret goes, and no other", () => {
    editor = makeEditor(DOCUMENT, [BlockGroups.configure(EVERY_BLOCK)]);
    groupNow(editor, EVERY_BLOCK);
    const drawn = () => [...editor.view.dom.querySelectorAll(".block-group--caret")].map((group) => group.textContent);
    for (const [index, text] of [[1, "First paragraph"], [4, "code"], [3, "Second paragraph"]] as const) {
      editor.commands.setTextSelection(textEdge(editor.state.doc, index, true));
      expect(drawn()).toEqual([text]);
    }
    // Typing keeps it on the same group.
    type(editor, "!");
    expect(drawn()).toEqual(["Second paragraph!"]);
    editor.commands.setTextSelection(textEdge(editor.state.doc, 6, false));
    expect(drawn()).toEqual([]);
  });

  it("copies blocks from several groups without the groups", () => {
    editor = makeEditor(DOCUMENT, [BlockGroups.configure(EVERY_BLOCK), EditorKeys.configure({ onArrowEdge: null })]);
    groupNow(editor, EVERY_BLOCK);
    editor.commands.setTextSelection({ from: textEdge(editor.state.doc, 1, false) + 6, to: textEdge(editor.state.doc, 3, false) + 6 });
    expect(copy(editor)["text/plain"]).toBe("paragraph\n\n* one\n\n* two\n\nSecond");
    const slice = sliceWithoutGroups(editor.state.selection.content());
    expect(slice.content.content.some(isBlockGroup)).toBe(false);
    expect(slice.openStart).toBe(1);
    // Into a list item, where no group may stand.
    editor.commands.setTextSelection(textEdge(editor.state.doc, 2, true));
    editor.view.dispatch(editor.state.tr.replaceSelection(new Slice(slice.content, slice.openStart, slice.openEnd)));
    expect(markdownOf(editor)).toContain("* twoparagraph");
  });
});

describe("what reads the top-level blocks sees through groups", () => {
  const text = "# A\n\n<!-- @tab:p1:One -->\n\nText\n\n## B\n\n<!-- @tab:p2:Two -->\n\n- item\n\n### C\n\nEnd";
  const flatDoc = read(text);
  const doc = grouped(flatDoc);

  it("finds headings and page markers where they stand", () => {
    const headings = visualHeadings(doc);
    expect(headings.map(({ level, text }) => [level, text])).toEqual(visualHeadings(flatDoc).map(({ level, text }) => [level, text]));
    for (const heading of headings) expect(doc.nodeAt(heading.pos)?.textContent).toBe(heading.text);
    const markers = visualMarkers(doc);
    expect(markers.map((marker) => marker.id)).toEqual([UNPAGED_PREFIX_ID, "p1", "p2"]);
    for (const marker of markers.slice(1)) expect(doc.nodeAt(marker.pos)?.attrs.id).toBe(marker.id);
    expect(markers.at(-1)!.rangeEnd).toBe(doc.content.size);
  });

  it("keeps page markers where they stand through edits, with several blocks a group", () => {
    let state = EditorState.create({ doc: grouped(flatDoc, { groupFrom: 1, ungroupBelow: 0, size: 3 }) });
    const found = (ids: string[]) => {
      const markers = visualMarkers(state.doc);
      expect(markers.map((marker) => marker.id)).toEqual([UNPAGED_PREFIX_ID, ...ids]);
      markers.slice(1).forEach((marker, index) => {
        const node = state.doc.nodeAt(marker.pos)!;
        expect([node.attrs.id, marker.end, marker.rangeEnd]).toEqual([marker.id, marker.pos + node.nodeSize, markers[index + 2]?.pos ?? state.doc.content.size]);
      });
    };
    expect(state.doc.content.content.some((child) => isBlockGroup(child) && child.childCount > 1)).toBe(true);
    found(["p1", "p2"]);
    state = state.apply(state.tr.insertText("longer ", 2));
    found(["p1", "p2"]);
    state = state.apply(state.tr.insert(blockPos(state.doc, 7), read("<!-- @tab:p3:Three -->").firstChild!));
    found(["p1", "p2", "p3"]);
    state = state.apply(state.tr.delete(blockPos(state.doc, 1), blockPos(state.doc, 2)));
    found(["p2", "p3"]);
  });

  it("hides the blocks outside a page", () => {
    const hidden = hiddenBlocks(doc, "p1").map(({ from }) => doc.nodeAt(from)!.textContent || doc.nodeAt(from)!.type.name);
    expect(hidden).toEqual(hiddenBlocks(flatDoc, "p1").map(({ from }) => flatDoc.nodeAt(from)!.textContent || flatDoc.nodeAt(from)!.type.name));
    for (const { from, to } of hiddenBlocks(doc, "p1")) expect(doc.nodeAt(from)!.nodeSize).toBe(to - from);
  });

  it("narrows a change to the changed block inside a group", () => {
    const state = EditorState.create({ doc });
    const at = visualHeadings(doc)[1]!.pos;
    const after = state.apply(state.tr.insertText("x", at + 1)).doc;
    const stretch = changedStretch(doc, after)!;
    expect([stretch.from, stretch.to]).toEqual([at, at + after.nodeAt(at)!.nodeSize]);
  });
});
