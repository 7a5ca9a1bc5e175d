import type { ReactNode } from "react";
import { DialogOverlay } from "./DialogOverlay";

export type ConfirmDialogProps = {
  title: string;
  message?: ReactNode;
  confirmLabel: string;
  cancelLabel?: string;
  /** Marks a confirmation that destroys something. */
  danger?: boolean;
  busy?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
};

/** A yes/no question over the page; the confirming button takes focus. */
export function ConfirmDialog({ title, message, confirmLabel, cancelLabel = "Cancel", danger = false, busy = false, onConfirm, onCancel }: ConfirmDialogProps) {
  return (
    <DialogOverlay className="confirm-dialog" aria-label={title} busy={busy} onRequestClose={onCancel}>
      <h2 className="dialog-title">{title}</h2>
      {message !== undefined && <div className="dialog-message">{message}</div>}
      <div className="dialog-actions">
        <button type="button" className="dialog-button" disabled={busy} onClick={onCancel}>
          {cancelLabel}
        </button>
        <button type="button" className={`dialog-button dialog-button--primary${danger ? " dialog-button--danger" : ""}`} disabled={busy} autoFocus onClick={onConfirm}>
          {confirmLabel}
        </button>
      </div>
    </DialogOverlay>
  );
}
