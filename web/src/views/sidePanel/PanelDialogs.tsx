// The trash dialog of an area and the alert that confirms emptying or deleting.
import { DialogOverlay } from "../../ui";
import {
  emptyTrashText, LIST_TITLES, RESOURCE_TRASH_HINT, trashDialogTitle, trashSubtitle, type Confirmation, type PanelArea,
} from "../../model/sidebar";
import type { Note, Resource, Task } from "../../model/documents";
import { itemTitle } from "./itemChanges";

export function ConfirmAlert({ confirmation, onConfirm, onCancel }: { confirmation: Confirmation; onConfirm: () => void; onCancel: () => void }) {
  return (
    <DialogOverlay role="alertdialog" className="confirm-dialog side-panel-confirm" aria-label={confirmation.title} onRequestClose={onCancel}>
      <h2 className="dialog-title">{confirmation.title}</h2>
      <div className="dialog-message">
        <p>{confirmation.text}</p>
        {confirmation.note && <p>{confirmation.note}</p>}
      </div>
      <div className="dialog-actions">
        {/* Cancel takes focus: these confirmations destroy or hide work. */}
        <button type="button" className="dialog-button" autoFocus onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className="dialog-button dialog-button--primary dialog-button--danger" onClick={onConfirm}>
          {confirmation.button}
        </button>
      </div>
    </DialogOverlay>
  );
}

const dateText = (date: Date | undefined) =>
  date ? date.toLocaleString(undefined, { month: "short", day: "numeric", year: "numeric", hour: "numeric", minute: "2-digit" }) : "";

export interface TrashDialogProps {
  area: PanelArea;
  documentName: string | null;
  deleted: readonly (Note | Task | Resource)[];
  onRestore: (id: string) => void;
  onDelete: (item: Note | Task | Resource) => void;
  onEmpty: () => void;
  onClose: () => void;
}

export function TrashDialog({ area, documentName, deleted, onRestore, onDelete, onEmpty, onClose }: TrashDialogProps) {
  return (
    <DialogOverlay className="side-panel-trash" aria-label={trashDialogTitle(area)} onRequestClose={onClose}>
      <h2 className="dialog-title">{trashDialogTitle(area)}</h2>
      <p className="side-panel-trash-subtitle">{trashSubtitle(area, documentName)}</p>
      {area === "resources" && <p className="side-panel-trash-subtitle">{RESOURCE_TRASH_HINT}</p>}
      {deleted.length === 0 ? (
        <p className="side-panel-trash-empty">{emptyTrashText(area)}</p>
      ) : (
        <ul className="side-panel-trash-list" aria-label={`Deleted ${LIST_TITLES[area].toLowerCase()}`}>
          {deleted.map((item) => (
            <li key={item.id} className="side-panel-trash-item">
              <span className="side-panel-trash-title">{itemTitle(item)}</span>
              <span className="side-panel-trash-date">{dateText(item.deletedAt)}</span>
              <button type="button" onClick={() => onRestore(item.id)}>
                Restore
              </button>
              <button type="button" onClick={() => onDelete(item)}>
                Delete permanently
              </button>
            </li>
          ))}
        </ul>
      )}
      <div className="dialog-actions">
        <button type="button" className="dialog-button" onClick={onClose}>
          Close
        </button>
        <button type="button" className="dialog-button dialog-button--danger" disabled={deleted.length === 0} onClick={onEmpty}>
          Empty trash…
        </button>
      </div>
    </DialogOverlay>
  );
}
