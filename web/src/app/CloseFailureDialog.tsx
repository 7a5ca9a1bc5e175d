// Shown when closing could not make every change durable: the window stays
// open until the user retries, saves recovery copies or confirms discarding.
import { useState } from "react";
import type { CloseFailureRecord } from "./closeFailures";

interface Props {
  record: CloseFailureRecord;
  onRetry(): Promise<void>;
  onSaveRecoveryCopies(): Promise<void>;
  onQuitWithoutSaving(): Promise<void>;
}

const fileName = (path: string) => path.split("/").filter(Boolean).pop() ?? path;

export function CloseFailureDialog({ record, onRetry, onSaveRecoveryCopies, onQuitWithoutSaving }: Props) {
  const [busy, setBusy] = useState(false);
  const run = (action: () => Promise<void>) => async () => {
    if (busy) return;
    setBusy(true);
    try {
      await action();
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="dialog-overlay close-failure-overlay">
      <div className="dialog close-failure-dialog" role="alertdialog" aria-modal="true" aria-label="Unsaved changes">
        <h2>Velmar couldn't save everything</h2>
        <p>The window is staying open so your latest changes are not discarded.</p>
        <ul className="close-failure-files">
          {record.failures.map((failure) => (
            <li key={failure.path} title={failure.path}>
              {fileName(failure.path)}
            </li>
          ))}
        </ul>
        {record.recoveryStatus ? <p className="close-failure-status" role="status">{record.recoveryStatus}</p> : null}
        {record.confirmDiscard ? <p className="close-failure-confirm">Confirm again to quit and permanently discard changes that are not durable.</p> : null}
        <div className="dialog-actions">
          <button type="button" className="dialog-button" disabled={busy} onClick={run(onRetry)}>
            Retry
          </button>
          <button type="button" className="dialog-button" disabled={busy} onClick={run(onSaveRecoveryCopies)}>
            Save Recovery Copies
          </button>
          <button type="button" className="dialog-button dialog-button--danger" disabled={busy} onClick={run(onQuitWithoutSaving)}>
            {record.confirmDiscard ? "Confirm Quit Without Saving" : "Quit Without Saving"}
          </button>
        </div>
      </div>
    </div>
  );
}
