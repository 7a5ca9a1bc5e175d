import { DialogOverlay } from "../../ui";
import { OTHER_RECIPIENTS } from "../../model/lockedFiles";
import "./locked.css";
import { platformWords } from "../../platform/platformWords";

export type OtherKeysDialogProps = {
  name: string;
  /** Saves the edits, locking the file for this computer only. */
  onKeep: () => void;
  /** Drops the edits; the file stays as it is. */
  onCancel: () => void;
};

/** Asked before the first save of a locked file that also opens with other keys. */
export function OtherKeysDialog({ name, onKeep, onCancel }: OtherKeysDialogProps) {
  return (
    <DialogOverlay className="other-keys-dialog" aria-label={`Lock “${name}” for ${platformWords.thisComputer} only?`} onRequestClose={onCancel}>
      <h2 className="dialog-title">{`Lock “${name}” for ${platformWords.thisComputer} only?`}</h2>
      <div className="dialog-message">
        <p>{OTHER_RECIPIENTS}</p>
        <p>Cancel undoes your changes and leaves the file as it is.</p>
      </div>
      <div className="dialog-actions">
        <button type="button" className="dialog-button" onClick={onCancel}>Cancel</button>
        <button type="button" className="dialog-button dialog-button--primary" autoFocus onClick={onKeep}>
          Keep editing
        </button>
      </div>
    </DialogOverlay>
  );
}
