// The inspect answer as the page relies on it: what the question before an
// import names and the archive's app state cut to its version and Project
// layout, which is all the page checks it can read (the whole state names
// every note). The manifest stays with the core, which checked it and
// rewrites the app state to the import's places itself.
import { check, isRecord, text } from "./checks";

export interface TransferInspection {
  archiveRevision: string;
  /** The archive's app state with only its version and Project layout. */
  appStateLayoutText: string;
  suggestedFolderName: string;
  documentCount: number;
  /** Linked local items that become placeholders. */
  placeholderCount: number;
  /** Linked Markdown references that reconnect to imported documents. */
  reconnectingCount: number;
}

const isCount = (v: unknown): v is number => typeof v === "number" && Number.isSafeInteger(v) && v >= 0;

export function checkInspection(value: unknown): TransferInspection {
  check(isRecord(value), "Inspection answer must be an object");
  const { archiveRevision, appStateLayoutText, suggestedFolderName: name, documentCount, placeholderCount, reconnectingCount } = value;
  check(text(archiveRevision) && archiveRevision !== "", "Archive revision is missing");
  check(text(appStateLayoutText), "Archive app state is missing");
  check(text(name) && name !== "" && name !== "." && name !== ".." && !/[/\\\0]/.test(name), "Suggested folder name must be one safe path component");
  check(isCount(documentCount) && isCount(placeholderCount) && isCount(reconnectingCount), "Inspection answer needs whole document and placeholder counts");
  return { archiveRevision, appStateLayoutText, suggestedFolderName: name, documentCount, placeholderCount, reconnectingCount };
}

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

/** The confirmation asked before an import. */
export function importQuestion({ documentCount: documents, placeholderCount: local, reconnectingCount: reconnect }: TransferInspection): string {
  return (
    `Import ${documents} Markdown ${plural(documents, "file", "files")} and the portable profile and settings?\n\n` +
    ` ${local} linked local ${plural(local, "item becomes a Needs sync placeholder.", "items become Needs sync placeholders.")}` +
    ` ${reconnect} linked Markdown ${plural(reconnect, "reference reconnects automatically.", "references reconnect automatically.")}` +
    " Your current library will not be overwritten, and Velmar will keep a recovery copy of its current settings before switching."
  );
}
