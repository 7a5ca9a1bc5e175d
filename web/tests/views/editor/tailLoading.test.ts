import { Editor, type AnyExtension, type Content } from "@tiptap/core";
import { undoDepth } from "@tiptap/pm/history";
import type { Node as ProseMirrorNode, Schema } from "@tiptap/pm/model";
import { TextSelection } from "@tiptap/pm/state";
import { afterEach, describe, expect, it, vi } from "vitest";
import { isBlockGroup, parseMarkdown, topBlocks, writeMarkdown } from "../../../src/model/markdown";
import { BlockGroups, regroup, type BlockGroupOptions } from "../../../src/views/editor/blockGroups";
import { documentExtensions, documentSchema } from "../../../src/views/editor/documentExtensions";
import { finishBeforeCommands, openDocument, TailLoader, TailLoading } from "../../../src/views/editor/tailLoading";
import { withoutScrollAnchoring } from "./harness";

// Every kind of block, a bare address the link plugin would turn into a link
// as typed text, and a list last, after which the trailing-paragraph plugin
// would add a paragraph to any changed document.
const CORPUS = [
  "# Heading",
  "Text with **bold**, *em*, `code`, a [link](https://x.test) and www.example.test/a bare ",
  "one  \ntwo",
  "- a\n- b\n  - nested",
  "1. x\n2. y",
  "- [ ] open\n- [x] done",
  "> quote\n> > deeper",
  "```js\nlet x = 1;\n```",
  "| A | B |\n| :- | -: |\n| 1 | |\n| x |",
  "<!-- @tab:a:Intro -->",
  "<div>raw html</div>",
  "![alt](x.png)",
  "***",
  "Closing text",
  "- last\n- list",
].join("\n\n");

const whole = parseMarkdown(CORPUS, documentSchema());
const editors: Editor[] = [];
afterEach(() => editors.splice(0).forEach((editor) => editor.destroy()));

/** An editor made as the document view makes it: `start` hands its loader what it holds and answers what shows first. */
function withLoader(firstChunk: number, start: (loader: TailLoader, schema: Schema) => unknown, extensions: AnyExtension[] = []) {
  const onLoaded = vi.fn();
  const loader = new TailLoader(onLoaded, firstChunk);
  const editor = new Editor({
    element: document.body.appendChild(document.createElement("div")),
    extensions: [TailLoading.configure({ loader }), ...documentExtensions(), ...extensions],
    onBeforeCreate: ({ editor: created }) => {
      finishBeforeCommands(created, loader);
      created.options.content = start(loader, created.schema) as Content;
    },
  });
  editors.push(editor);
  return { editor, loader, onLoaded };
}

/** An editor showing the first `shown` blocks (or another text's), the rest held by its loader. */
function loading(shown: number, firstChunk = 256, shownText = CORPUS, extensions: AnyExtension[] = []) {
  return withLoader(
    firstChunk,
    (loader, schema) => {
      loader.hold(() => parseMarkdown(CORPUS, schema));
      return schema.topNodeType.create(null, parseMarkdown(shownText, schema).content.content.slice(0, shown));
    },
    extensions,
  );
}

/** The same document read at once. */
function readAtOnce() {
  const editor = new Editor({
    element: document.body.appendChild(document.createElement("div")),
    extensions: documentExtensions(),
    onBeforeCreate: ({ editor: created }) => void (created.options.content = parseMarkdown(CORPUS, created.schema) as unknown as Content),
  });
  editors.push(editor);
  return editor;
}

function expectWhole(doc: ProseMirrorNode) {
  expect(doc.toJSON()).toEqual(whole.toJSON());
  expect(writeMarkdown(doc)).toBe(writeMarkdown(whole));
}

describe("loading a document's tail", () => {
  const lines = (count: number) => Array.from({ length: count }, (_, index) => `Line ${index} with [x] in it`).join("\n\n");
  it.each([
    ["a long text, from its head", lines(4000)],
    ["a long text with a link definition at its end, read whole", `${lines(4000)}\n\n[x]: https://x.test`],
    ["a text of many short blocks", lines(1000)],
  ])("shows about two screens of %s first", (_name, text) => {
    const schema = documentSchema();
    const reference = parseMarkdown(text, schema);
    const { shown, whole } = openDocument(text, schema);
    expect(shown.childCount).toBeGreaterThan(100);
    expect(shown.childCount).toBeLessThan(1000);
    shown.forEach((block, _offset, index) => expect(block.eq(reference.child(index))).toBe(true));
    expect(whole!().eq(reference)).toBe(true);
  });

  it("shows a short text whole", () => {
    expect(openDocument(CORPUS, documentSchema())).toEqual({ shown: whole, whole: null });
  });

  const count = whole.childCount;
  it.each([
    [1, 1],
    [1, 1000],
    [3, 2],
    [Math.floor(count / 2), 3],
    [count - 1, 1],
  ])("ends with exactly the whole document (first %i blocks, chunks from %i)", (shown, firstChunk) => {
    const { editor, loader, onLoaded } = loading(shown, firstChunk);
    while (loader.pending) {
      // A selection change meanwhile adds no trailing paragraph mid-document.
      editor.view.dispatch(editor.state.tr.setSelection(TextSelection.atEnd(editor.state.doc)));
      expect(onLoaded).not.toHaveBeenCalled();
      loader.step();
    }
    expect(onLoaded).toHaveBeenCalledOnce();
    expectWhole(editor.state.doc);
    expect(undoDepth(editor.state)).toBe(0);
  });

  it.each<[string, (editor: Editor) => unknown]>([
    ["a key press", (e) => e.view.dom.dispatchEvent(new KeyboardEvent("keydown", { key: "Shift", bubbles: true }))],
    ["a command", (e) => e.commands.selectAll()],
    ["a chain", (e) => e.chain().selectAll().run()],
    ["a check", (e) => e.can().selectAll()],
  ])("completes the document before %s acts on it, then behaves as if read at once", (_name, act) => {
    const { editor, loader, onLoaded } = loading(2);
    const reference = readAtOnce();
    act(editor);
    expect(loader.pending).toBe(false);
    expect(onLoaded).toHaveBeenCalledOnce();
    act(reference);
    expect(editor.state.doc.toJSON()).toEqual(reference.state.doc.toJSON());
    // Select-all, an edit and its undo span the whole document.
    for (const target of [editor, reference]) {
      target.commands.selectAll();
      target.commands.insertContentAt(1, "x");
      target.commands.undo();
      target.commands.selectAll();
    }
    expect(editor.state.selection.to).toBe(reference.state.selection.to);
    expect(editor.state.doc.toJSON()).toEqual(reference.state.doc.toJSON());
    expect(writeMarkdown(editor.state.doc)).toBe(writeMarkdown(reference.state.doc));
  });

  // Groups from a handful of blocks on, so that this short text loads into them.
  const grouping = [BlockGroups.configure({ groupFrom: 4, ungroupBelow: 2, size: 2 })];
  it.each<[string, number, number, string]>([
    ["from its first block", 1, 1, CORPUS],
    ["in chunks of three", 3, 3, CORPUS],
    ["after shown blocks that do not begin it", 3, 256, "# Other\n\nblocks\n\nshown"],
  ])("loads a long document into groups %s, its blocks and Markdown those of the text, with nothing to undo", (_name, shown, firstChunk, shownText) => {
    const { editor, loader, onLoaded } = loading(shown, firstChunk, shownText, grouping);
    while (loader.pending) loader.step();
    expect(onLoaded).toHaveBeenCalledOnce();
    const { doc } = editor.state;
    expect(doc.content.content.filter(isBlockGroup).length).toBeGreaterThan(2);
    expect(topBlocks(doc).map((block) => block.toJSON())).toEqual(whole.content.content.map((block) => block.toJSON()));
    expect(writeMarkdown(doc)).toBe(writeMarkdown(whole));
    expect(undoDepth(editor.state)).toBe(0);
  });

  // Each case: the text, the first chunk, the grouping, and whether the text
  // is long enough for groups. The blocks shown first are grouped once it is,
  // and so drawn once more: never more than those, never the whole document
  // again, and every block but the last ends in a group, as regrouping puts them.
  const manyLines = Array.from({ length: 3000 }, (_, index) => `Line ${index} with *em* in it`).join("\n\n");
  it.each<[string, string, number, BlockGroupOptions, boolean]>([
    ["read whole, long enough", CORPUS, 1, { groupFrom: 4, ungroupBelow: 2, size: 2 }, true],
    ["read whole, too short", CORPUS, 1, { groupFrom: 40, ungroupBelow: 20, size: 2 }, false],
    ["piece by piece, long enough", manyLines, 16, { groupFrom: 512, ungroupBelow: 256, size: 256 }, true],
    ["piece by piece, more blocks shown than stay loose", manyLines, 16, { groupFrom: 64, ungroupBelow: 32, size: 16 }, true],
    ["piece by piece, too short", manyLines, 16, { groupFrom: 4000, ungroupBelow: 2000, size: 256 }, false],
  ])("builds the groups as it loads (%s): each block is drawn once (those shown first twice), and regrouping finds nothing to change", (_name, text, firstChunk, options, groups) => {
    const { editor, loader, onLoaded } = withLoader(
      firstChunk,
      (held, schema) => {
        const read = parseMarkdown(text, schema);
        const { shown, whole, rest } = text === CORPUS ? { shown: schema.topNodeType.create(null, read.firstChild!), whole: () => read, rest: undefined } : openDocument(text, schema);
        held.hold(whole, rest);
        return shown;
      },
      [BlockGroups.configure(options)],
    );
    const shown = editor.state.doc.childCount;
    const made = vi.spyOn(document, "createElement");
    while (loader.pending) loader.step();
    const drawn = made.mock.calls.filter(([tag]) => /^(p|h1|li|blockquote|pre|table)$/.test(tag)).length;
    made.mockRestore();
    expect(onLoaded).toHaveBeenCalledOnce();
    const { doc } = editor.state;
    const blocks = editor.view.dom.querySelectorAll("p, h1, li, blockquote, pre, table").length;
    expect(drawn).toBeLessThanOrEqual(blocks - (groups ? 0 : shown));
    expect(doc.content.content.map(isBlockGroup)).toEqual(doc.content.content.map((_, index) => groups && index < doc.childCount - 1));
    expect(regroup(editor.state.tr, options)).toBe(false);
    const reference = parseMarkdown(text, editor.schema);
    expect(topBlocks(doc).map((block) => block.toJSON())).toEqual(reference.content.content.map((block) => block.toJSON()));
    expect(writeMarkdown(doc)).toBe(writeMarkdown(reference));
    expect(undoDepth(editor.state)).toBe(0);
  });

  // A key press may come at any step of a grouped load: it completes the
  // document there, and what the user then edits and undoes is the whole text.
  it.each([0, 1, 2, 3])("completes a long document loading into groups when a key comes after %i steps: valid, grouped as regrouping keeps it, its edit undone to the text", (steps) => {
    const options = { groupFrom: 512, ungroupBelow: 256, size: 64 };
    const { editor, loader } = withLoader(
      16,
      (held, schema) => {
        const { shown, whole, rest } = openDocument(manyLines, schema);
        held.hold(whole, rest);
        return shown;
      },
      [BlockGroups.configure(options)],
    );
    for (let step = 0; step < steps; step++) loader.step();
    expect(loader.pending).toBe(true);
    editor.view.dom.dispatchEvent(new KeyboardEvent("keydown", { key: "Shift", bubbles: true }));
    expect(loader.pending).toBe(false);
    const { doc } = editor.state;
    doc.check();
    expect(regroup(editor.state.tr, options)).toBe(false);
    const text = writeMarkdown(parseMarkdown(manyLines, editor.schema));
    expect(writeMarkdown(doc)).toBe(text);
    expect(undoDepth(editor.state)).toBe(0);
    editor.commands.insertContentAt(TextSelection.atStart(editor.state.doc).from, "x");
    expect(writeMarkdown(editor.state.doc)).toBe(`x${text}`);
    editor.commands.undo();
    expect(writeMarkdown(editor.state.doc)).toBe(text);
  });

  it("replaces shown blocks that do not begin the whole document", () => {
    const { editor, loader, onLoaded } = loading(3, 256, "# Other\n\nblocks\n\nshown");
    loader.step();
    expect(onLoaded).toHaveBeenCalledOnce();
    expectWhole(editor.state.doc);
    expect(undoDepth(editor.state)).toBe(0);
  });

  it("lays nothing out to keep the scroll place while it appends, and still does for an edit", () => {
    const { editor, loader } = loading(2, 1);
    withoutScrollAnchoring(editor.view.dom);
    const measured = vi.spyOn(editor.view.dom, "getBoundingClientRect");
    while (loader.pending) loader.step();
    expect(measured).not.toHaveBeenCalled();
    expect("overflowAnchor" in editor.view.dom.style).toBe(false);
    editor.commands.insertContentAt(1, "x");
    expect(measured).toHaveBeenCalled();
  });

  it("forgets the tail when the content is replaced", () => {
    const { editor, loader, onLoaded } = loading(2);
    loader.drop();
    editor.commands.selectAll();
    expect(editor.state.doc.childCount).toBe(2);
    expect(onLoaded).not.toHaveBeenCalled();
  });
});

describe("reading a long text piece by piece", () => {
  // Blocks that end at a blank line, or go on past one, before a cut.
  const KINDS = [
    "# Heading",
    "Text with **bold**, *em*, `code`, a [link](https://x.test) and www.example.test/a bare",
    "- loose\n\n- list\n\n  with a second paragraph",
    "1. x\n2. y\n\n3. z",
    "    indented code\n\n    after a blank line",
    "> quote\n>\n> more\nlazy",
    "Setext\n===",
    "| A | B |\n| :- | -: |\n| 1 | |",
    "one  \ntwo   ",
    "#tag, not a heading",
    "***",
    "Last line of a paragraph\nwith *emphasis",
  ];
  // Each block after a paragraph that ends just before a piece's least length
  // (16 KiB), so that the first place a piece may end is within or after it.
  const longText = (block: string, lineEnd = "\n") => {
    const gap = lineEnd + lineEnd;
    const prose = "Prose that goes on for a while, ".repeat(512).slice(0, 16 * 1024 - 1 - gap.length);
    return `${prose}${gap}${block.replace(/\n/g, lineEnd)}${gap}`.repeat(4).concat("The end");
  };

  /** The editor as the document view makes it for what `open` gives, and its loader. */
  function opening(firstChunk: number, open: (schema: Schema) => ReturnType<typeof openDocument>) {
    return withLoader(firstChunk, (loader, schema) => {
      const { shown, whole, rest } = open(schema);
      expect(rest).toBeDefined();
      loader.hold(whole, rest);
      return shown;
    });
  }

  // The last piece holds a link with a title, which only the whole text's HTML reads.
  const titled = ["# One\n\nText\n\n", "- a\n\n- b\n\n", "Next\n\n", "Last [t](https://x.test \"title\")"];
  it.each<[string, string, number, (schema: Schema) => ReturnType<typeof openDocument>]>([
    ...KINDS.flatMap((block): [string, string, number, (schema: Schema) => ReturnType<typeof openDocument>][] =>
      ["\n", "\r\n"].map((lineEnd) => {
        const text = longText(block, lineEnd);
        return [`${JSON.stringify(block)}, ${JSON.stringify(lineEnd)}`, text, 1, (schema) => openDocument(text, schema)];
      }),
    ),
    [
      "a piece only the whole text reads",
      titled.join(""),
      1,
      (schema) => ({ shown: parseMarkdown(titled[0]!, schema), whole: () => parseMarkdown(titled.join(""), schema), rest: { blocks: [], pieces: titled.slice(1) } }),
    ],
  ])("ends with exactly the document of the whole text: %s", (_name, text, firstChunk, open) => {
    const reference = parseMarkdown(text, documentSchema());
    const { editor, loader, onLoaded } = opening(firstChunk, open);
    while (loader.pending) loader.step();
    expect(onLoaded).toHaveBeenCalledOnce();
    expect(editor.state.doc.toJSON()).toEqual(reference.toJSON());
    expect(writeMarkdown(editor.state.doc)).toBe(writeMarkdown(reference));
    expect(undoDepth(editor.state)).toBe(0);
  });

  it("reads every piece left before a key press acts", () => {
    const text = longText(KINDS.join("\n\n"));
    const { editor, loader, onLoaded } = opening(16, (schema) => openDocument(text, schema));
    loader.step();
    editor.view.dom.dispatchEvent(new KeyboardEvent("keydown", { key: "Shift", bubbles: true }));
    expect(loader.pending).toBe(false);
    expect(onLoaded).toHaveBeenCalledOnce();
    expect(editor.state.doc.eq(parseMarkdown(text, editor.schema))).toBe(true);
  });

  it.each([
    ["a fence", "```\n\nText in the fence\n```"],
    ["raw HTML", "<div>\n\nText in the div\n</div>"],
    ["a link definition", "[x]: https://x.test"],
  ])("reads a text holding %s whole", (_name, block) => {
    expect(openDocument(longText(block), documentSchema()).rest).toBeUndefined();
  });
});
