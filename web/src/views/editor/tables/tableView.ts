// Draws a table with its column widths as percentages of the table, so that a
// table keeps its proportions at any editor width.
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import type { NodeView, ViewMutationRecord } from "@tiptap/pm/view";
import { columnPercentages, tableColumnWidths } from "./tableWidths";

/** Lays the columns of a drawn table out from per-column widths (live while a border is dragged). */
export function paintColumns(table: HTMLTableElement, widths: readonly (number | null)[]): void {
  const colgroup = table.querySelector(":scope > colgroup");
  if (!colgroup) return;
  const percentages = columnPercentages(widths);
  table.classList.toggle("table--sized", percentages !== null);
  if (!percentages) return void colgroup.replaceChildren();
  while (colgroup.children.length > percentages.length) colgroup.lastElementChild!.remove();
  while (colgroup.children.length < percentages.length) colgroup.appendChild(document.createElement("col"));
  percentages.forEach((width, index) => ((colgroup.children[index] as HTMLElement).style.width = width));
}

export class WidthTableView implements NodeView {
  readonly dom: HTMLTableElement;
  readonly contentDOM: HTMLElement;
  private readonly colgroup: HTMLElement;

  constructor(private node: ProseMirrorNode) {
    this.dom = document.createElement("table");
    this.colgroup = this.dom.appendChild(document.createElement("colgroup"));
    this.contentDOM = this.dom.appendChild(document.createElement("tbody"));
    paintColumns(this.dom, tableColumnWidths(node));
  }

  update(node: ProseMirrorNode): boolean {
    if (node.type !== this.node.type) return false;
    this.node = node;
    paintColumns(this.dom, tableColumnWidths(node));
    return true;
  }

  /** Puts the stored widths back after a cancelled drag. */
  repaint(): void {
    paintColumns(this.dom, tableColumnWidths(this.node));
  }

  ignoreMutation(mutation: ViewMutationRecord): boolean {
    if (mutation.type === "selection") return false;
    return (mutation.type === "attributes" && mutation.target === this.dom) || this.colgroup.contains(mutation.target);
  }
}
