// @vitest-environment node
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { history, undo } from "@tiptap/pm/history";
import { EditorState, type Transaction } from "@tiptap/pm/state";
import { afterEach, describe, expect, it, vi } from "vitest";
import { forEachTopBlock, IncrementalMarkdownWriter, isBlockGroup, markdownSerializer, serializeMarkdown } from "../../../src/model/markdown";
import { doc, p, read, schema, text } from "./fixtures";
import { slicedLongStrings } from "./slicedStrings";

const FORTY_BLOCKS = Array.from({ length: 40 }, (_, index) =>
  [`## Heading ${index}`, `Paragraph *${index}* with \\* and a [link](https://x.test/${index}).`, `- item ${index}\n- next`, `1. one\n2. two`, "```js\nconst x = 1;\n```", "> quote", "<!-- @tab:p" + index + ":Page -->"][index % 7],
).join("\n\n");

function editBlock(document: ProseMirrorNode, index: number, insert: string): ProseMirrorNode {
  let pos = 0;
  for (let i = 0; i < index; i++) pos += document.child(i).nodeSize;
  const state = EditorState.create({ doc: document });
  return state.apply(state.tr.insertText(insert, pos + 1)).doc;
}

describe("incremental writing", () => {
  it("writes a 40-block document after an edit exactly as the whole write", () => {
    const incremental = new IncrementalMarkdownWriter();
    const before = read(FORTY_BLOCKS);
    expect(before.childCount).toBeGreaterThanOrEqual(40);
    expect(incremental.write(before)).toBe(serializeMarkdown(before));
    const after = editBlock(before, 21, "edited ");
    expect(incremental.write(after)).toBe(serializeMarkdown(after));
    // Untouched blocks keep their identity, which is what the cache relies on.
    expect(after.child(20)).toBe(before.child(20));
  });

  it("stays equal to the whole write through a run of edits", () => {
    const writer = new IncrementalMarkdownWriter();
    let state = EditorState.create({ doc: read(FORTY_BLOCKS) });
    const at = (index: number) => {
      let pos = 0;
      for (let i = 0; i < index; i++) pos += state.doc.child(i).nodeSize;
      return pos;
    };
    const edits: [string, () => void][] = [
      ["typing in the middle", () => state = state.apply(state.tr.insertText("x", at(21) + 1))],
      ["typing in the first block", () => state = state.apply(state.tr.insertText("y", 1))],
      ["typing in the last block", () => state = state.apply(state.tr.insertText("z", state.doc.content.size - 2))],
      ["removing a block", () => state = state.apply(state.tr.delete(at(10), at(11)))],
      ["adding a paragraph", () => state = state.apply(state.tr.insert(at(5), p(text("new"))))],
      ["a bullet list beside a bullet list", () => state = state.apply(state.tr.insert(at(3), read("- beside").firstChild!))],
      ["emptying the first block", () => state = state.apply(state.tr.delete(1, state.doc.child(0).nodeSize - 1))],
      ["an empty paragraph first", () => state = state.apply(state.tr.insert(0, p()))],
      ["removing the last block", () => state = state.apply(state.tr.delete(at(state.doc.childCount - 1), state.doc.content.size))],
      ["nothing changed", () => undefined],
      ["replacing everything", () => state = state.apply(state.tr.replaceWith(0, state.doc.content.size, read(FORTY_BLOCKS.replace(/Heading/g, "Title")).content))],
    ];
    expect(writer.write(state.doc)).toBe(serializeMarkdown(state.doc));
    for (const [name, edit] of edits) {
      edit();
      expect(writer.write(state.doc), name).toBe(serializeMarkdown(state.doc));
    }
  });

  it.each([
    ["leading empty paragraphs", [p(), p(), p(text("first"))]],
    ["an empty paragraph between two lists", [read("- a").firstChild!, p(), read("- b").firstChild!]],
    ["two lists of the same kind side by side", [read("- a").firstChild!, read("- b").firstChild!]],
    ["trailing empty paragraphs", [p(text("last")), p(), p()]],
  ])("matches the whole write with %s", (_name, blocks) => {
    const filler = Array.from({ length: 34 }, (_, index) => p(text(`filler ${index}`)));
    const document = doc(...blocks, ...filler, ...blocks);
    expect(new IncrementalMarkdownWriter().write(document)).toBe(serializeMarkdown(document));
  });

  it("writes a document of empty paragraphs as an empty text", () => {
    const document = doc(...Array.from({ length: 33 }, () => schema.nodes.paragraph.create()));
    expect(new IncrementalMarkdownWriter().write(document)).toBe("");
  });
});

describe("writing ahead in slices", () => {
  it("gives the whole write's text after any slices were prepared", () => {
    const document = read(FORTY_BLOCKS);
    for (const slices of [[7], [3, 17, 20], [1000]]) {
      const writer = new IncrementalMarkdownWriter();
      for (const count of slices) writer.prepare(document, count);
      expect(writer.write(document)).toBe(serializeMarkdown(document));
    }
  });
});

// A long document of every kind of block (longer than the text the writer
// keeps in its state between blocks), with what reading never makes: empty
// paragraphs between blocks and two lists of a kind side by side.
function longDocument(): ProseMirrorNode {
  const table = "| a | b |\n| --- | :---: |\n| 1 | 2 |";
  const read6 = read(Array.from({ length: 7 }, () => `${FORTY_BLOCKS}\n\n${table}\n\nHeading end ## \\#\n\nWow!`).join("\n\n")).content.content;
  const list = (item: string) => read(`- ${item}`).firstChild!;
  return doc(...read6.slice(0, 100), p(), p(), ...read6.slice(100, 200), list("a"), list("b"), ...read6.slice(200));
}

/** Where the top-level block `index` starts. */
function at(document: ProseMirrorNode, index: number): number {
  let pos = 0;
  for (let i = 0; i < index; i++) pos += document.child(i).nodeSize;
  return pos;
}

/** Counts, per top-level block of `document`, how often the serializer writes it. */
function countWrites(document: ProseMirrorNode): Map<ProseMirrorNode, number> {
  const blocks = new Set(document.content.content);
  const counts = new Map<ProseMirrorNode, number>();
  for (const name of Object.keys(markdownSerializer.nodes)) {
    const writeNode = markdownSerializer.nodes[name];
    vi.spyOn(markdownSerializer.nodes, name).mockImplementation((state, node, parent, index) => {
      if (blocks.has(node)) counts.set(node, (counts.get(node) ?? 0) + 1);
      writeNode(state, node, parent, index);
    });
  }
  return counts;
}

/** Writes `document` ahead `count` blocks at a time until nothing is left. */
function writeAhead(writer: IncrementalMarkdownWriter, document: ProseMirrorNode, count = 64): void {
  for (let step = 0; !writer.prepare(document, count); step++) expect(step).toBeLessThan(document.childCount);
}

/** How much of a document is written ahead before the edits of a case: nothing, `part` blocks, or all of it. */
const writtenAhead = (part: number): [string, number][] => [
  ["nothing written ahead", 0],
  ["part written ahead", part],
  ["all written ahead", Infinity],
];

/** A writer that has written `document`, `count` of its blocks prepared first, and the state holding it. */
function loadedWriter(document: ProseMirrorNode, count: number) {
  const writer = new IncrementalMarkdownWriter();
  const state = EditorState.create({ doc: document, plugins: [history()] });
  if (count === Infinity) writeAhead(writer, document);
  else if (count > 0) expect(writer.prepare(document, count)).toBe(false);
  const loaded = writer.write(document);
  expect(loaded).toBe(serializeMarkdown(document));
  return { writer, state, loaded };
}

describe("a long document's first edit", () => {
  afterEach(() => vi.restoreAllMocks());

  const edits: [string, (state: EditorState) => Transaction][] = [
    ["typing in the first block", (state) => state.tr.insertText("x", 1)],
    ["typing in a middle block", (state) => state.tr.insertText("x", at(state.doc, 150) + 2)],
    ["typing in the last block", (state) => state.tr.insertText("x", state.doc.content.size - 1)],
    ["deleting across blocks", (state) => state.tr.delete(at(state.doc, 98) + 2, at(state.doc, 104) + 2)],
    ["splitting a block", (state) => state.tr.split(at(state.doc, 150) + 3)],
    ["removing an empty paragraph", (state) => state.tr.delete(at(state.doc, 100), at(state.doc, 101))],
    ["typing in a list beside a list of its kind", (state) => state.tr.insertText("x", at(state.doc, 203) + 3)],
    ["replacing every block", (state) => state.tr.replaceWith(0, state.doc.content.size, read(FORTY_BLOCKS.replace(/Heading/g, "Title")).content)],
  ];
  it.each(edits.flatMap(([edit, change]) => writtenAhead(120).map(([written, count]) => [edit, written, change, count] as const)))(
    "writes %s (%s), and its undo, exactly as the whole write",
    (_edit, _written, change, count) => {
      const { writer, state: before, loaded } = loadedWriter(longDocument(), count);
      const edited = before.apply(change(before));
      expect(writer.write(edited.doc)).toBe(serializeMarkdown(edited.doc));
      let undone = edited;
      expect(undo(edited, (tr) => void (undone = edited.apply(tr)))).toBe(true);
      expect(writer.write(undone.doc)).toBe(loaded);
    },
  );

  it("writes each block once when nothing was written ahead", () => {
    const document = longDocument();
    const writes = countWrites(document);
    new IncrementalMarkdownWriter().write(document);
    expect(new Set(document.content.content.map((block) => writes.get(block)))).toEqual(new Set([1]));
  });

  it("writes again only the blocks it changed and their neighbours once written ahead", () => {
    const document = longDocument();
    for (const index of [0, 150, document.childCount - 1]) {
      const writer = new IncrementalMarkdownWriter();
      writeAhead(writer, document);
      const writes = countWrites(document);
      writer.write(document);
      expect(writes.size).toBe(0);
      const state = EditorState.create({ doc: document });
      writer.write(state.apply(state.tr.insertText("x", at(document, index) + 2)).doc);
      const again = [...writes.keys()].map((block) => document.content.content.indexOf(block));
      expect(again.every((written) => written !== index && Math.abs(written - index) === 1), `block ${index}: ${again}`).toBe(true);
      vi.restoreAllMocks();
    }
  });

  it("goes on from where writing ahead stopped when the edit comes sooner", () => {
    const document = longDocument();
    const writer = new IncrementalMarkdownWriter();
    const whole = serializeMarkdown(document);
    expect(writer.prepare(document, 100)).toBe(false);
    const writes = countWrites(document);
    expect(writer.write(document)).toBe(whole);
    expect(document.content.content.slice(0, 100).some((block) => writes.has(block))).toBe(false);
    expect(new Set(document.content.content.slice(100).map((block) => writes.get(block)))).toEqual(new Set([1]));
  });
});

// A long document's blocks in groups of `size` (the last block stays loose),
// with what editing can leave at a group's edge: an empty paragraph opening a
// group, a group of empty paragraphs only, a loose block between two groups,
// and two lists of a kind side by side across an edge.
function groupedDocument(size = 16, copies = 1): ProseMirrorNode {
  const blocks = Array.from({ length: copies }, () => longDocument().content.content).flat();
  const group = (run: readonly ProseMirrorNode[]) => schema.nodes.blockGroup.create(null, run);
  const list = (item: string) => read(`- ${item}`).firstChild!;
  const children: ProseMirrorNode[] = [];
  for (let start = 0; start < blocks.length - 1; start += size) children.push(group(blocks.slice(start, Math.min(start + size, blocks.length - 1))));
  children.splice(3, 0, group([p(), ...children[3]!.content.content]));
  children.splice(5, 0, group([p(), p()]));
  children.splice(7, 0, p(text("loose between groups")));
  children.splice(9, 0, group([...children[9]!.content.content, list("edge a")]), group([list("edge b"), ...children[10]!.content.content]));
  children.splice(11, 2);
  children.push(blocks[blocks.length - 1]!);
  return doc(...children);
}

/** Where the `index`th top-level block starts, inside groups too. */
function topAt(document: ProseMirrorNode, index: number): number {
  let found = -1;
  let seen = 0;
  forEachTopBlock(document, (_, pos) => void (seen++ === index && (found = pos)));
  return found;
}

/** The blocks of the document's child `index` (a group's, or the block itself). */
const childBlocks = (document: ProseMirrorNode, index: number): number => {
  let first = 0;
  for (let child = 0; child < index; child++) first += isBlockGroup(document.child(child)) ? document.child(child).childCount : 1;
  return first;
};

describe("a document whose blocks sit in groups", () => {
  const edits: [string, (state: EditorState) => Transaction][] = [
    ["typing in a group's middle block", (state) => state.tr.insertText("x", topAt(state.doc, 40) + 2)],
    ["typing in a group's first block", (state) => state.tr.insertText("x", topAt(state.doc, childBlocks(state.doc, 4)) + 2)],
    ["typing in the block after a group of empty paragraphs", (state) => state.tr.insertText("x", topAt(state.doc, childBlocks(state.doc, 6)) + 2)],
    ["typing in the loose block between groups", (state) => state.tr.insertText("x", topAt(state.doc, childBlocks(state.doc, 7)) + 2)],
    ["typing in a list beside a list of its kind across an edge", (state) => state.tr.insertText("x", topAt(state.doc, childBlocks(state.doc, 10)) + 3)],
    ["typing in the empty paragraph opening a group", (state) => state.tr.insertText("x", topAt(state.doc, childBlocks(state.doc, 3)) + 1)],
    ["typing in a group of empty paragraphs", (state) => state.tr.insertText("x", topAt(state.doc, childBlocks(state.doc, 5)) + 1)],
    ["emptying a group's first block", (state) => {
      const from = topAt(state.doc, childBlocks(state.doc, 8));
      return state.tr.delete(from + 1, from + state.doc.resolve(from + 1).parent.nodeSize - 1);
    }],
    ["deleting across a group's edge", (state) => state.tr.delete(topAt(state.doc, childBlocks(state.doc, 2) - 2) + 2, topAt(state.doc, childBlocks(state.doc, 2) + 1) + 2)],
    ["emptying the document's first block", (state) => state.tr.delete(1, state.doc.resolve(1).parent.nodeSize - 1)],
    ["typing in the last, loose block", (state) => state.tr.insertText("x", state.doc.content.size - 1)],
  ];
  it.each(edits.flatMap(([edit, change]) => writtenAhead(70).map(([written, count]) => [edit, written, change, count] as const)))(
    "writes %s (%s), its undo and a second edit, exactly as the whole write",
    (_edit, _written, change, count) => {
      const { writer, state: before } = loadedWriter(groupedDocument(), count);
      const edited = before.apply(change(before));
      expect(writer.write(edited.doc)).toBe(serializeMarkdown(edited.doc));
      const again = edited.apply(edited.tr.insertText("y", topAt(edited.doc, 100) + 2));
      expect(writer.write(again.doc)).toBe(serializeMarkdown(again.doc));
      let undone = again;
      expect(undo(again, (tr) => void (undone = again.apply(tr)))).toBe(true);
      expect(writer.write(undone.doc)).toBe(serializeMarkdown(undone.doc));
    },
  );

  it("takes no part of a text it wrote after an edit while typing goes on in one place", () => {
    const { writer, state: loaded, loaded: first } = loadedWriter(groupedDocument(16, 4), Infinity);
    let state = loaded;
    const written: string[] = [];
    const sliced = slicedLongStrings(first.length / 2, () => {
      for (let key = 0; key < 20; key++) {
        state = state.apply(state.tr.insertText("k", topAt(state.doc, 150) + 2 + key));
        written.push(writer.write(state.doc));
      }
    });
    expect(written.at(-1)).toBe(serializeMarkdown(state.doc));
    expect(written.filter((text) => sliced.includes(text)).length, "written texts that had parts taken").toBe(0);
  });

  it("looks at the changed group's blocks after an edit, however many groups the document has", () => {
    const looked = [1, 4].map((copies) => {
      const document = groupedDocument(16, copies);
      const writer = new IncrementalMarkdownWriter();
      writeAhead(writer, document);
      writer.write(document);
      const state = EditorState.create({ doc: document });
      const before = writer.blocksLookedAt;
      const edited = state.apply(state.tr.insertText("x", topAt(document, 40) + 2)).doc;
      expect(writer.write(edited)).toBe(serializeMarkdown(edited));
      return writer.blocksLookedAt - before;
    });
    expect(looked[0]).toBe(looked[1]);
    expect(looked[0]).toBeLessThanOrEqual(16 + 4);
  });
});
