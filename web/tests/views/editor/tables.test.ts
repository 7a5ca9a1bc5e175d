import type { Editor } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { afterEach, describe, expect, it } from "vitest";
import { TableColumns } from "../../../src/views/editor/tables/tableColumns";
import { dragWidths } from "../../../src/views/editor/tables/borderResize";
import { columnTarget, slotAt, tableWithColumnMoved } from "../../../src/views/editor/tables/columnMoves";
import {
  collectTableWidths,
  columnPercentages,
  fnv1a32,
  restoreTableWidths,
  setTableWidths,
  tableFingerprint,
  validWidth,
} from "../../../src/views/editor/tables/tableWidths";
import { documentSchema } from "../../../src/views/editor/documentExtensions";
import { parseMarkdown } from "../../../src/model/markdown";
import { makeEditor, markdownOf, press } from "./harness";

const table = (header: string[], rows: string[][] = [header.map(() => "x")]) =>
  [`| ${header.join(" | ")} |`, `| ${header.map(() => "---").join(" | ")} |`, ...rows.map((row) => `| ${row.join(" | ")} |`)].join("\n");
const docOf = (markdown: string) => parseMarkdown(markdown, documentSchema());
const tablesIn = (doc: ProseMirrorNode) => {
  const found: { node: ProseMirrorNode; pos: number }[] = [];
  doc.descendants((node, pos) => (node.type.name === "table" ? (found.push({ node, pos }), false) : true));
  return found;
};

let editors: Editor[] = [];
const editorWith = (markdown: string) => {
  const editor = makeEditor(markdown, [TableColumns]);
  editors.push(editor);
  return editor;
};
afterEach(() => {
  editors.forEach((editor) => editor.destroy());
  editors = [];
});

/** Sets widths on the n-th table as a user's resize would. */
function resize(editor: Editor, index: number, widths: (number | null)[]) {
  const tr = editor.state.tr;
  setTableWidths(tr, tablesIn(editor.state.doc)[index]!.pos, widths);
  editor.view.dispatch(tr);
}

describe("saved widths", () => {
  it.each([
    ["", 0x811c9dc5],
    ["a", 0xe40c292c],
    ["foobar", 0xbf9cf968],
  ])("hashes %j with 32-bit FNV-1a", (text, hash) => expect(fnv1a32(text)).toBe(hash));

  it("fingerprints a table by its first row's count and trimmed texts", () => {
    const [{ node }] = tablesIn(docOf(table([" Name ", "Qty"])));
    expect(tableFingerprint(node!)).toBe(`2:${fnv1a32("NameQty").toString(16).padStart(8, "0")}`);
  });

  it.each([
    [12, null],
    [6000, null],
    [16, 16],
    [5000, 5000],
    [15.6, 16],
    [5000.4, 5000],
    [Number.NaN, null],
    ["200", null],
    [null, null],
  ])("a width of %j counts as %j", (width, expected) => expect(validWidth(width)).toBe(expected));

  it("lays columns out as percentages only when a width is set", () => {
    expect(columnPercentages([200, null])).toEqual(["62.5000%", "37.5000%"]);
    expect(columnPercentages([null, null])).toBeNull();
  });

  it("saves the first 100 tables of at most 64 columns that have a width", () => {
    const schema = documentSchema();
    const cell = (type: "tableHeader" | "tableCell", width: number | null) =>
      schema.nodes[type]!.create({ colwidth: width === null ? null : [width] }, schema.nodes.paragraph!.create(null, schema.text("x")));
    const sized = (columns: number, width: number | null) =>
      schema.nodes.table!.create(null, [schema.nodes.tableRow!.create(null, Array.from({ length: columns }, () => cell("tableHeader", width)))]);
    const doc = schema.topNodeType.create(null, [...Array.from({ length: 101 }, () => sized(2, 100)), sized(65, 100), sized(2, null)]);
    const saved = collectTableWidths(doc);
    expect(saved).toHaveLength(100);
    expect(saved.at(-1)).toMatchObject({ index: 99, widths: [100, 100] });
  });

  it("finds tables in document order wherever they stand: in quotes, list items and groups", () => {
    const schema = documentSchema();
    const n = schema.nodes;
    const sized = (width: number) =>
      n.table!.create(null, [n.tableRow!.create(null, [n.tableHeader!.create({ colwidth: [width] }, n.paragraph!.create(null, schema.text(`w${width}`)))])]);
    const words = () => n.paragraph!.create(null, schema.text("words"));
    const doc = schema.topNodeType.createChecked(null, [
      sized(100),
      n.blockquote!.createChecked(null, [words(), sized(200)]),
      n.blockGroup!.createChecked(null, [n.heading!.create({ level: 2 }, schema.text("h")), sized(300), n.bulletList!.createChecked(null, [n.listItem!.createChecked(null, [words(), sized(400)])])]),
      words(),
    ]);
    expect(collectTableWidths(doc).map(({ index, widths }) => [index, widths])).toEqual([[0, [100]], [1, [200]], [2, [300]], [3, [400]]]);
  });

  it("clears the cells whose saved width is out of range", () => {
    const editor = editorWith(table(["a", "b", "c"]));
    const tr = restoreTableWidths(editor.state.tr, [{ index: 0, header: "other", widths: [200, 12, null] }])!;
    editor.view.dispatch(tr);
    expect(tablesIn(editor.state.doc)[0]!.node.firstChild!.child(1).attrs.colwidth).toBeNull();
    expect(collectTableWidths(editor.state.doc)[0]!.widths).toEqual([200, null, null]);
  });
});

describe("restoring saved widths", () => {
  const entry = (index: number, header: string, widths: (number | null)[]) => ({ index, header, widths });
  const fingerprint = (cells: string[]) => tableFingerprint(tablesIn(docOf(table(cells)))[0]!.node);
  const restored = (markdown: string, saved: unknown) => {
    const editor = editorWith(markdown);
    const tr = restoreTableWidths(editor.state.tr, saved);
    if (tr) editor.view.dispatch(tr);
    return collectTableWidths(editor.state.doc).map(({ index, widths }) => [index, widths]);
  };

  it.each([
    {
      name: "by fingerprint, wherever the table moved",
      markdown: `${table(["x", "y"])}\n\n${table(["Name", "Qty"])}`,
      saved: [entry(0, fingerprint(["Name", "Qty"]), [200, null])],
      expected: [[1, [200, null]]],
    },
    {
      name: "by fingerprint, preferring the entry at the same place",
      markdown: `${table(["Name", "Qty"])}\n\n${table(["Name", "Qty"])}`,
      saved: [entry(0, fingerprint(["Name", "Qty"]), [100, 100]), entry(1, fingerprint(["Name", "Qty"]), [300, 50])],
      expected: [
        [0, [100, 100]],
        [1, [300, 50]],
      ],
    },
    {
      name: "by place after a header was renamed, while the column count holds",
      markdown: table(["Title", "Qty"]),
      saved: [entry(0, fingerprint(["Name", "Qty"]), [200, 80])],
      expected: [[0, [200, 80]]],
    },
    {
      name: "not at all when the column count changed",
      markdown: table(["Name", "Qty", "Price"]),
      saved: [entry(0, fingerprint(["Name", "Qty"]), [200, 80])],
      expected: [],
    },
    {
      name: "treating out-of-range widths as none",
      markdown: table(["a", "b"]),
      saved: [entry(0, "?", [12, 6000])],
      expected: [],
    },
    { name: "ignoring a malformed list", markdown: table(["a", "b"]), saved: { index: 0 }, expected: [] },
  ])("matches $name", ({ markdown, saved, expected }) => expect(restored(markdown, saved)).toEqual(expected));

  it("lays out the drawn table from its widths", () => {
    const editor = editorWith(table(["a", "b"]));
    resize(editor, 0, [200, null]);
    const cols = [...editor.view.dom.querySelectorAll("table colgroup col")].map((col) => parseFloat((col as HTMLElement).style.width));
    expect(cols).toEqual([62.5, 37.5]);
    resize(editor, 0, [null, null]);
    expect(editor.view.dom.querySelectorAll("table colgroup col")).toHaveLength(0);
  });
});

describe("resizing and moving columns", () => {
  it("keeps the pair's width and stops the neighbour at 48 px", () => {
    expect(dragWidths([100, 200, 100], 2, 30)).toEqual([100, 230, 70]);
    expect(dragWidths([100, 200, 100], 2, 500)).toEqual([100, 252, 48]);
    expect(dragWidths([100, 200, 100], 1, -500)).toEqual([48, 252, 100]);
  });

  it.each([
    [1, 1, null],
    [1, 2, null],
    [1, 0, 0],
    [1, 3, 2],
    [0, 3, 2],
  ])("column %i dropped on slot %i lands at %j", (column, slot, target) => expect(columnTarget(column, slot)).toBe(target));

  it("finds the slot by the header cells' middles", () => {
    const cells = [
      { left: 0, right: 100 },
      { left: 100, right: 200 },
    ];
    expect([slotAt(10, cells), slotAt(60, cells), slotAt(160, cells)]).toEqual([0, 1, 2]);
  });

  it("moves a column with its cells and widths", () => {
    const editor = editorWith(table(["a", "b", "c"], [["1", "2", "3"]]));
    resize(editor, 0, [100, 200, 300]);
    const moved = tableWithColumnMoved(tablesIn(editor.state.doc)[0]!.node, 0, 2)!;
    const doc = editor.state.doc.type.create(null, moved);
    expect(collectTableWidths(doc)[0]!.widths).toEqual([200, 300, 100]);
    expect(moved.textContent).toBe("bca231");
  });

  it("moves the caret's column by keys and keeps the caret in its text", () => {
    const editor = editorWith(table(["Name", "Qty"], [["apple", "3"]]));
    const apple = editor.state.doc.textContent.indexOf("apple");
    let at = 0;
    editor.state.doc.descendants((node, pos) => {
      if (node.isText && node.text === "apple") at = pos + 2;
    });
    editor.commands.setTextSelection(at);
    expect(apple).toBeGreaterThan(0);
    press(editor, "ArrowLeft", { ctrlKey: true, altKey: true });
    expect(markdownOf(editor)).toBe(table(["Name", "Qty"], [["apple", "3"]]));
    press(editor, "ArrowRight", { ctrlKey: true, altKey: true });
    expect(markdownOf(editor)).toBe(table(["Qty", "Name"], [["3", "apple"]]));
    const { $head } = editor.state.selection;
    expect([$head.parent.textContent, $head.parentOffset]).toEqual(["apple", 2]);
  });

  it("gives a new row the first row's alignment", () => {
    const editor = editorWith("| a | b |\n| :---: | ---: |\n| 1 | 2 |");
    let at = 0;
    editor.state.doc.descendants((node, pos) => {
      if (node.isText && node.text === "1") at = pos + 1;
    });
    editor.commands.setTextSelection(at);
    editor.commands.addTableRow("after");
    expect(markdownOf(editor)).toBe("| a | b |\n| :---: | ---: |\n| 1 | 2 |\n|  |  |");
    const rows = tablesIn(editor.state.doc)[0]!.node;
    expect([rows.child(2).child(0).attrs.align, rows.child(2).child(1).attrs.align]).toEqual(["center", "right"]);
  });
});
