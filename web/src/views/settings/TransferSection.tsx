// Section "Import & export": the whole library as one transfer archive.
import { useSyncExternalStore } from "react";
import { Section } from "./controls";
import type { DataWorkView, TransferKindSource, TransferStatusSource } from "./dataServices";
import { platformWords } from "../../platform/platformWords";

const useTransferStatus = (source: TransferStatusSource) => useSyncExternalStore(source.subscribe, source.read);
export const useTransferKind = (source: TransferKindSource) => useSyncExternalStore(source.subscribe, source.read);

/** The status line as the dialog's blocker shows it while a transfer runs. */
export function TransferStatusText({ source }: { source: TransferStatusSource }) {
  return <>{useTransferStatus(source) ?? "Preparing transfer..."}</>;
}

export function TransferSection({ work }: { work: DataWorkView }) {
  const transfer = useTransferKind(work.transfer);
  const busy = transfer !== null || work.backupRunning;
  const status = useTransferStatus(work.transferStatus);
  return (
    <Section title="Import & export">
      <p className="settings-muted">
        Move Velmar to another {platformWords.computer} with one <code>.velmar</code> file. It includes your profile name and photo, other non-secret settings, and every
        Markdown document in your library.
      </p>
      <p className="settings-muted">
        Linked Markdown Resources reconnect to their imported copy automatically. Other local files and apps are not copied; they become <strong>Needs sync</strong>{" "}
        placeholders you can reconnect after import. Credentials, Calendar access, file permissions, and caches are never exported.
      </p>
      <div className="backup-actions">
        <button type="button" className="dialog-button" disabled={busy} onClick={work.exportAll}>
          {transfer === "exporting" ? "Exporting..." : "Export Everything"}
        </button>
        <button type="button" className="dialog-button" disabled={busy} onClick={work.importArchive}>
          {transfer === "inspecting" ? "Checking archive..." : transfer === "importing" ? "Importing..." : "Import Archive"}
        </button>
      </div>
      {transfer !== null || status !== null ? (
        <div className="transfer-status" role="status" aria-live="polite">
          {status ?? "Preparing transfer..."}
        </div>
      ) : null}
    </Section>
  );
}
