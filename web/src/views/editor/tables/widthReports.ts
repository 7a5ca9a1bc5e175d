// Tells the host about changed column widths a moment after the last edit,
// and only when the list differs from the last one it knows.
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { changedBlocks } from "../changedBlocks";
import { collectTableWidths, type TableWidthEntry } from "./tableWidths";

export const WIDTH_REPORT_DELAY_MS = 120;

export class TableWidthReporter {
  private known = "[]";
  private pending: ProseMirrorNode | null = null;
  // The document of the last change: an edit whose changed blocks hold no
  // table leaves the list as it was, and a long document is not walked again.
  private seen: ProseMirrorNode | null = null;
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor(private readonly report: (widths: TableWidthEntry[]) => void) {}

  /** The host's list: what later reports are compared with. */
  given(saved: unknown): void {
    const known = JSON.stringify(saved ?? []);
    if (known !== this.known) this.seen = null;
    this.known = known;
  }

  /** A document change made by the user (not a restore of widths). */
  changed(doc: ProseMirrorNode): void {
    const before = this.seen;
    this.seen = doc;
    if (before && !touchesTable(before, doc)) {
      if (this.pending) this.pending = doc;
      return;
    }
    this.pending = doc;
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.flush(), WIDTH_REPORT_DELAY_MS);
  }

  /** Reports a pending change now (the editor is going away). */
  flush(): void {
    clearTimeout(this.timer);
    const doc = this.pending;
    this.pending = null;
    if (!doc) return;
    const widths = collectTableWidths(doc);
    const text = JSON.stringify(widths);
    if (text === this.known) return;
    this.known = text;
    this.report(widths);
  }

  /** A change that must not be reported, such as the document turning raw. */
  drop(): void {
    clearTimeout(this.timer);
    this.pending = null;
    this.seen = null;
  }
}

/** Whether a block that differs between the two documents holds a table, on either side. */
function touchesTable(before: ProseMirrorNode, after: ProseMirrorNode): boolean {
  const blocks = changedBlocks(before, after);
  if (!blocks) return false;
  const holdsTable = (doc: ProseMirrorNode) => {
    for (let index = blocks.start; index < doc.childCount - blocks.kept; index++) {
      const block = doc.child(index);
      let found = block.type.name === "table";
      // A table never sits in a paragraph or heading: their text is not walked.
      if (!found) block.descendants((node) => !(found ||= node.type.name === "table") && !node.isTextblock);
      if (found) return true;
    }
    return false;
  };
  return holdsTable(before) || holdsTable(after);
}
