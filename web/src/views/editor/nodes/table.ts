// Table nodes. Column widths live in `colwidth` and are drawn by the width-aware table view.
import { Node } from "@tiptap/core";
import { tableEditing } from "@tiptap/pm/tables";
import { WidthTableView } from "../tables/tableView";

const TABLE_ROLES: Record<string, string> = { table: "table", tableRow: "row", tableCell: "cell", tableHeader: "header_cell" };
const ALIGNMENTS = ["left", "center", "right"];

function alignmentOf(element: HTMLElement): string | null {
  const align = (element.style.textAlign || element.getAttribute("align") || "").toLowerCase();
  return ALIGNMENTS.includes(align) ? align : null;
}

function spanOf(element: HTMLElement, name: string): number {
  const value = Number(element.getAttribute(name) ?? 1);
  return Number.isInteger(value) && value > 0 ? value : 1;
}

function widthsOf(element: HTMLElement): number[] | null {
  const widths = (element.getAttribute("data-colwidth") ?? "").split(",").filter(Boolean).map(Number);
  return widths.length && widths.every((width) => Number.isFinite(width)) ? widths : null;
}

const cellAttributes = {
  colspan: { default: 1, parseHTML: (element: HTMLElement) => spanOf(element, "colspan") },
  rowspan: { default: 1, parseHTML: (element: HTMLElement) => spanOf(element, "rowspan") },
  colwidth: {
    default: null,
    parseHTML: widthsOf,
    renderHTML: (attributes: Record<string, unknown>) => (attributes.colwidth ? { "data-colwidth": (attributes.colwidth as number[]).join(",") } : {}),
  },
  align: {
    default: null,
    parseHTML: alignmentOf,
    renderHTML: (attributes: Record<string, unknown>) => (attributes.align ? { style: `text-align: ${attributes.align}` } : {}),
  },
};

function cellNode(name: "tableCell" | "tableHeader", tag: "td" | "th") {
  return Node.create({
    name,
    content: "block+",
    isolating: true,
    addAttributes: () => cellAttributes,
    parseHTML: () => [{ tag }],
    renderHTML: ({ HTMLAttributes }) => [tag, HTMLAttributes, 0],
  });
}

export const TableCell = cellNode("tableCell", "td");
export const TableHeader = cellNode("tableHeader", "th");

export const TableRow = Node.create({
  name: "tableRow",
  content: "(tableCell | tableHeader)*",
  parseHTML: () => [{ tag: "tr" }],
  renderHTML: ({ HTMLAttributes }) => ["tr", HTMLAttributes, 0],
});

export const Table = Node.create({
  name: "table",
  group: "block",
  content: "tableRow+",
  isolating: true,
  // prosemirror-tables finds its nodes by this schema field.
  extendNodeSchema: (extension) => (TABLE_ROLES[extension.name] ? { tableRole: TABLE_ROLES[extension.name] } : {}),
  parseHTML: () => [{ tag: "table" }],
  renderHTML: ({ HTMLAttributes }) => ["table", HTMLAttributes, ["tbody", 0]],
  addNodeView: () => ({ node }) => new WidthTableView(node),
  addProseMirrorPlugins: () => [tableEditing()],
});
