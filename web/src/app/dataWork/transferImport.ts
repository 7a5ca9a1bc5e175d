// The transfer import: choose and inspect an archive, confirm, choose where
// it goes, then let the core install it, move its app state to the new
// places and switch; the page reloads on success, and reads everything from
// disk again when the core's answer leaves the outcome unknown.
import { decodeAppState } from "../../model/appState";
import { checkImportReceipt, checkInspection, importQuestion } from "../../model/transfer";
import { platformWords } from "../../platform/platformWords";

export interface ImportDeps {
  setKind(kind: "inspecting" | "importing"): void;
  setStatus(text: string): void;
  pickArchive(): Promise<string | null>;
  inspect(path: string): Promise<unknown>;
  /** Lets the core drop the copy of the archive it kept for the import since its inspection. */
  releaseInspection(): Promise<void>;
  confirm(question: string): Promise<boolean>;
  pickParent(): Promise<string | null>;
  makeEverythingDurable(): Promise<void>;
  /** Stops automatic saving; the returned function puts it back. */
  pauseSaving(): () => void;
  apply(args: { archivePath: string; expectedArchiveRevision: string; destinationParent: string }): Promise<unknown>;
  reload(): void;
  /** Keeps a notice for the page that loads after the reload. */
  keepReloadNotice(text: string): void;
  showErrorToast(text: string): void;
}

const CANCELLED = "Import cancelled. Nothing was changed.";
export const IMPORT_UNCONFIRMED =
  "Velmar couldn't confirm whether the import completed, so it reloaded your library and settings from disk. Check the imported folder before importing again.";

/** Runs the import; true when the page is about to reload. */
export async function runTransferImport(deps: ImportDeps): Promise<boolean> {
  let switching = false;
  let resume: (() => void) | null = null;
  // From the inspection until the core is asked to apply, the core keeps a
  // copy as large as the archive; a flow that ends before then lets it go.
  let held = false;
  try {
    deps.setKind("inspecting");
    deps.setStatus("Choose a Velmar transfer archive...");
    const archivePath = await deps.pickArchive();
    if (archivePath === null) return (deps.setStatus(CANCELLED), false);
    deps.setStatus("Validating the transfer archive...");
    held = true;
    const inspection = checkInspection(await deps.inspect(archivePath));
    const decoded = decodeAppState(inspection.appStateLayoutText);
    if (decoded.kind !== "current" && decoded.kind !== "migrated") throw new Error("The transfer contains an unsupported app-state version.");
    if (!(await deps.confirm(importQuestion(inspection)))) return (deps.setStatus(CANCELLED), false);
    const parent = await deps.pickParent();
    if (parent === null) return (deps.setStatus(CANCELLED), false);
    deps.setKind("importing");
    deps.setStatus(`Saving ${platformWords.thisComputer} before importing...`);
    await deps.makeEverythingDurable();
    resume = deps.pauseSaving();
    deps.setStatus("Installing Markdown and switching settings...");
    switching = true;
    held = false;
    const answer = await deps.apply({ archivePath, expectedArchiveRevision: inspection.archiveRevision, destinationParent: parent });
    // From here saving stays paused: the core may have switched to the
    // imported state, which the old state in memory must never overwrite.
    resume = null;
    try {
      checkImportReceipt(answer);
    } catch (malformed) {
      console.error("Portable import has no definite result:", malformed);
      deps.keepReloadNotice(IMPORT_UNCONFIRMED);
      deps.setStatus("The import's result could not be confirmed. Reloading Velmar...");
      deps.reload();
      return true;
    }
    deps.setStatus("Import complete. Reloading Velmar...");
    deps.reload();
    return true;
  } catch (error) {
    console.error("Portable import failed:", error);
    resume?.();
    deps.setStatus(`Import failed: ${error instanceof Error ? error.message : String(error)}`);
    deps.showErrorToast(
      switching ? "Import couldn't complete. Check the status details; recovery information may be available." : "Couldn't import that Velmar archive. Nothing was changed.",
    );
    return false;
  } finally {
    if (held) deps.releaseInspection().catch((error: unknown) => console.error("Couldn't release the inspected transfer archive:", error));
  }
}
