// The export and import answers as the page relies on them: the status line
// counts what the core wrote, so an export answer of another shape counts as a
// failed export; an import answer of another shape leaves unknown whether the
// core switched to the imported library.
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

export interface ImportReceipt {
  destinationRoot: string;
  /** Where the core kept the settings it replaced; null when there were none. */
  appStateRecoveryPath: string | null;
  documentCount: number;
  ghostCount: number;
  importedAt: string;
  restartRequired: true;
}

export function checkImportReceipt(value: unknown): ImportReceipt {
  check(isRecord(value), "Import answer must be an object");
  const { destinationRoot, appStateRecoveryPath, documentCount, ghostCount, importedAt, restartRequired } = value;
  check(text(destinationRoot) && destinationRoot !== "", "Import answer needs its destination folder");
  check(appStateRecoveryPath === null || (text(appStateRecoveryPath) && appStateRecoveryPath !== ""), "Import answer needs the recovery copy's path or null");
  check(isCount(documentCount) && isCount(ghostCount), "Import answer needs whole document and placeholder counts");
  check(text(importedAt) && importedAt !== "", "Import answer needs its import time");
  check(restartRequired === true, "Import answer must ask for a restart");
  return { destinationRoot, appStateRecoveryPath, documentCount, ghostCount, importedAt, restartRequired };
}
