// The visual editor's document → Markdown text.
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { defaultMarkdownSerializer, MarkdownSerializer, MarkdownSerializerState } from "prosemirror-markdown";
import { markerComment, type MarkerKind } from "./pageMarkers";
import { nodeHtml } from "./tableHtml";

type NodeWriter = MarkdownSerializer["nodes"][string];
type MarkWriter = MarkdownSerializer["marks"][string];

const base = defaultMarkdownSerializer.nodes;
const baseMarks = defaultMarkdownSerializer.marks;

function isSimpleTable(table: ProseMirrorNode): boolean {
  const first = table.firstChild;
  if (!first || first.childCount === 0) return false;
  const width = first.childCount;
  let simple = true;
  table.forEach((row, _, rowIndex) => {
    if (row.childCount !== width) simple = false;
    row.forEach((cell, __, column) => {
      const paragraph = cell.firstChild;
      const plain =
        cell.childCount === 1 &&
        paragraph?.type.name === "paragraph" &&
        paragraph.content.content.every((child) => child.isText && !child.text!.includes("\n"));
      if (
        cell.type.name !== (rowIndex === 0 ? "tableHeader" : "tableCell") ||
        cell.attrs.colspan !== 1 ||
        cell.attrs.rowspan !== 1 ||
        !plain ||
        (cell.attrs.align ?? null) !== (first.maybeChild(column)?.attrs.align ?? null)
      )
        simple = false;
    });
  });
  return simple;
}

const DELIMITERS: Record<string, string> = { center: ":---:", left: ":---", right: "---:" };

// The state's constructor and output are internal to prosemirror-markdown's typings.
type StateConstructor = new (
  nodes: MarkdownSerializer["nodes"],
  marks: MarkdownSerializer["marks"],
  options: MarkdownSerializer["options"],
) => MarkdownSerializerState & { out: string };

/** A fresh state of the serializer, as its own `serialize` makes one. */
export function markdownSerializerState(): MarkdownSerializerState & { out: string } {
  const { nodes, marks, options } = markdownSerializer;
  return new (MarkdownSerializerState as unknown as StateConstructor)(nodes, marks, { ...options });
}

function writeCell(cell: ProseMirrorNode): string {
  const inner = markdownSerializerState();
  inner.renderInline(cell.firstChild!, false);
  return inner.out.replace(/\|/g, "\\|");
}

function writeLines(state: MarkdownSerializerState, lines: string[], node: ProseMirrorNode) {
  lines.forEach((line, index) => {
    state.write(line);
    if (index < lines.length - 1) state.ensureNewLine();
  });
  state.closeBlock(node);
}

const table: NodeWriter = (state, node) => {
  if (!isSimpleTable(node)) {
    writeLines(state, [nodeHtml(node)], node);
    return;
  }
  const rows: string[] = [];
  node.forEach((row) => {
    const cells: string[] = [];
    row.forEach((cell) => cells.push(writeCell(cell)));
    rows.push(`| ${cells.join(" | ")} |`);
  });
  const delimiters: string[] = [];
  node.firstChild!.forEach((cell) => delimiters.push(DELIMITERS[cell.attrs.align] ?? "---"));
  rows.splice(1, 0, `| ${delimiters.join(" | ")} |`);
  writeLines(state, rows, node);
};

// A row or cell copied out of a table keeps the table around it.
const tableRow: NodeWriter = (state, node) => writeLines(state, [`<table>${nodeHtml(node)}</table>`], node);
const tableCell: NodeWriter = (state, node) => writeLines(state, [`<table><tr>${nodeHtml(node)}</tr></table>`], node);

const codeBlock: NodeWriter = (state, node) => {
  // A longer fence when the code holds a fence line of its own; such text is then edited raw.
  const runs = node.textContent.match(/`{3,}/g);
  const fence = runs ? "`".repeat(Math.max(...runs.map((run) => run.length)) + 1) : "```";
  state.write(`${fence}${node.attrs.language ?? ""}\n`);
  state.text(node.textContent, false);
  state.write("\n");
  state.write(fence);
  state.closeBlock(node);
};

const orderedList: NodeWriter = (state, node) => {
  const start: number = node.attrs.start ?? 1;
  const width = String(start + node.childCount - 1).length;
  state.renderList(node, " ".repeat(width + 2), (index) => `${String(start + index).padStart(width, " ")}. `);
};

// A run of `#` after a space at a heading's end would read back as its closing
// sequence and be dropped.
const heading: NodeWriter = (state, node) => {
  state.write(`${"#".repeat(node.attrs.level)} `);
  state.renderInline(node, false);
  const written = state as unknown as { out: string };
  written.out = written.out.replace(/([ \t])(#+)$/, "$1\\$2");
  state.closeBlock(node);
};

const tabMarker: NodeWriter = (state, node) => {
  state.write(markerComment(node.attrs.kind as MarkerKind, String(node.attrs.id), String(node.attrs.name)));
  state.closeBlock(node);
};

// Reading strips one space from each end of a code span that has one at both
// ends, so such a span gets one more on each side to keep its spaces.
const PADDED_CODE = /^ [^]*[^ ][^]* $/;

const code: MarkWriter = {
  open(state, mark, parent, index) {
    const text = parent.child(index).text ?? "";
    if (PADDED_CODE.test(text) && !text.includes("`")) return "` ";
    return (baseMarks.code.open as Exclude<MarkWriter["open"], string>)(state, mark, parent, index);
  },
  close(state, mark, parent, index) {
    const text = parent.child(index - 1).text ?? "";
    if (PADDED_CODE.test(text) && !text.includes("`")) return " `";
    return (baseMarks.code.close as Exclude<MarkWriter["close"], string>)(state, mark, parent, index);
  },
  escape: false,
};

export const markdownSerializer = new MarkdownSerializer(
  {
    paragraph: base.paragraph,
    text: base.text,
    heading,
    blockquote: base.blockquote,
    horizontalRule: base.horizontal_rule,
    hardBreak: base.hard_break,
    bulletList: (state, node) => state.renderList(node, "  ", () => "* "),
    orderedList,
    listItem: base.list_item,
    codeBlock,
    tabMarker,
    // Groups are invisible: their blocks are written as if they stood in the document.
    blockGroup: (state, node) => state.renderContent(node),
    table,
    tableRow,
    tableHeader: tableCell,
    tableCell,
  },
  {
    italic: { open: "*", close: "*", mixable: true, expelEnclosingWhitespace: true },
    bold: { open: "**", close: "**", mixable: true, expelEnclosingWhitespace: true },
    strike: { open: "~~", close: "~~", mixable: true, expelEnclosingWhitespace: true },
    link: baseMarks.link,
    code,
  },
  {
    hardBreakNodeName: "hardBreak",
    // Text that would read back as something else: a number and a parenthesis
    // opening a block (a list item), and an entity (its character).
    escapeExtraCharacters: /(?<=^[ \t]*\d+)\)(?=[ \t]|$)|&(?=#?[A-Za-z0-9]+;)/g,
  },
);

/** Writes a document, or any node whose children are blocks, as Markdown. */
/**
 * One pass of the serializer over `node`. Its output grows by appending, and
 * every block asks whether it ends a line, which flattens the whole output
 * again: fine for a block or a short document, quadratic for a long one (see
 * `writeMarkdown`).
 */
export function serializeMarkdown(node: ProseMirrorNode): string {
  return markdownSerializer.serialize(node);
}
