// The export answer as the page relies on it: the status line counts what the
// core wrote, so an answer of another shape counts as a failed export.
import { check, isRecord, text } from "./checks";

export interface ExportReceipt {
  destination: string;
  archiveRevision: string;
  documentCount: number;
  ghostCount: number;
  /** A decimal string: the total may pass what a number holds exactly. */
  uncompressedBytes: string;
  exportedAt: string;
}

const isCount = (v: unknown): v is number => typeof v === "number" && Number.isSafeInteger(v) && v >= 0;

export function checkExportReceipt(value: unknown): ExportReceipt {
  check(isRecord(value), "Export answer must be an object");
  const { destination, archiveRevision, documentCount, ghostCount, uncompressedBytes, exportedAt } = value;
  check(text(destination) && destination !== "", "Export answer needs its destination");
  check(text(archiveRevision) && archiveRevision !== "", "Archive revision is missing");
  check(isCount(documentCount) && isCount(ghostCount), "Export answer needs whole document and placeholder counts");
  check(text(uncompressedBytes) && /^(0|[1-9][0-9]*)$/.test(uncompressedBytes), "Byte count must be an unsigned decimal string");
  check(text(exportedAt) && exportedAt !== "", "Export answer needs its export time");
  return { destination, archiveRevision, documentCount, ghostCount, uncompressedBytes, exportedAt };
}
