// The external file conflict dialog: what the original file should show,
// once the user's version is safe in its copy.
import type { ConflictItem } from "./conflicts";
import { DIALOG_BODY_WITHOUT_COPY, dialogBodyWithCopy, dialogTitle } from "./conflictTexts";

interface Props {
  item: ConflictItem;
  onReload(): void;
  onKeep(): void;
  onOpenCopy(): void;
  onRetry(): void;
}

export function ConflictDialog({ item, onReload, onKeep, onOpenCopy, onRetry }: Props) {
  const busy = item.resolving !== null;
  const button = (label: string, running: string, active: boolean, onClick: () => void, name: string) => (
    <button type="button" className={`dialog-button conflict-dialog__${name}`} disabled={busy} onClick={onClick}>
      {active ? running : label}
    </button>
  );
  return (
    <div className="dialog-overlay conflict-overlay">
      <div className="dialog conflict-dialog" role="alertdialog" aria-modal="true" aria-label="External file conflict" title={item.filePath}>
        <h2>{dialogTitle(item.filePath)}</h2>
        <p>{item.conflictPath ? dialogBodyWithCopy(item.conflictPath) : DIALOG_BODY_WITHOUT_COPY}</p>
        <p className="conflict-dialog__status" role="status">
          {item.status}
        </p>
        <div className="dialog-actions">
          {item.conflictPath ? (
            <>
              {button("Reload External", "Reloading…", item.resolving === "reload", onReload, "reload")}
              {button("Keep Velmar Version", "Saving…", item.resolving === "keep", onKeep, "keep")}
              {button("Open Conflict Copy", "Opening…", item.resolving === "open", onOpenCopy, "open")}
            </>
          ) : (
            button("Retry Preservation", "Preserving…", item.resolving === "preserve", onRetry, "retry")
          )}
        </div>
      </div>
    </div>
  );
}

