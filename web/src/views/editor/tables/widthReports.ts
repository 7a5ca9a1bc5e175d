// Tells the host about changed column widths a moment after the last edit,
// and only when the list differs from the last one it knows.
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { collectTableWidths, type TableWidthEntry } from "./tableWidths";

export const WIDTH_REPORT_DELAY_MS = 120;

export class TableWidthReporter {
  private known = "[]";
  private pending: ProseMirrorNode | null = null;
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor(private readonly report: (widths: TableWidthEntry[]) => void) {}

  /** The host's list: what later reports are compared with. */
  given(saved: unknown): void {
    this.known = JSON.stringify(saved ?? []);
  }

  /** A document change made by the user (not a restore of widths). */
  changed(doc: ProseMirrorNode): void {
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
  }
}
