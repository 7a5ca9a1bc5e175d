// The dialogs that add something: how opened folders join the file tree
// ("Open folder"), and which day a document is planned on ("Add to planner").
import { useId, useState } from "react";
import { WEEKDAYS, type WeekdayName } from "../../model/appState";
import { DialogOverlay } from "../../ui/DialogOverlay";
import { basename } from "../../platform/paths";
import "./addingDialogs.css";

/** `flat` shows only the Markdown documents directly in a folder, `tree` everything under it. */
export type FolderMode = "flat" | "tree";

const FOLDER_MODES: readonly { mode: FolderMode; label: string; description: string }[] = [
  { mode: "flat", label: "Files only", description: "Just the .md files directly in this folder, no subfolders" },
  { mode: "tree", label: "Full tree", description: "All files and subfolders inside" },
];

export function OpenFolderDialog({ paths, onAnswer }: { paths: readonly string[]; onAnswer(mode: FolderMode | null): void }) {
  const one = paths.length === 1;
  // Each choice is named by its label and described by its explanation, so a
  // screen reader does not run the two together ("Files onlyJust the…").
  const id = useId();
  return (
    <DialogOverlay aria-label="Open folder" className="open-folder-dialog" onRequestClose={() => onAnswer(null)}>
      <h2>{one ? `Open "${basename(paths[0]!)}"` : `Open ${paths.length} folders`}</h2>
      <p>{`How do you want to add ${one ? "this folder" : "these folders"}?`}</p>
      <div className="open-folder-dialog__choices">
        {FOLDER_MODES.map(({ mode, label, description }, index) => (
          <button
            key={mode}
            type="button"
            className="dialog-button open-folder-dialog__choice"
            aria-label={label}
            aria-describedby={`${id}-${mode}`}
            autoFocus={index === 0}
            onClick={() => onAnswer(mode)}
          >
            <strong>{label}</strong>
            <span id={`${id}-${mode}`}>{description}</span>
          </button>
        ))}
      </div>
    </DialogOverlay>
  );
}

export function AddToPlannerDialog({ path, onAnswer }: { path: string; onAnswer(day: WeekdayName | null): void }) {
  const [day, setDay] = useState<WeekdayName>("Monday");
  return (
    <DialogOverlay aria-label="Add to planner" className="add-to-planner-dialog" onRequestClose={() => onAnswer(null)}>
      <h2>Add to planner</h2>
      <p>{`File: ${basename(path)}`}</p>
      <label>
        Select day:
        <select autoFocus value={day} onChange={(event) => setDay(event.target.value as WeekdayName)}>
          {WEEKDAYS.map((weekday) => (
            <option key={weekday} value={weekday}>{weekday}</option>
          ))}
        </select>
      </label>
      <div className="dialog-actions">
        <button type="button" className="dialog-button" onClick={() => onAnswer(null)}>Cancel</button>
        <button type="button" className="dialog-button dialog-button--primary" onClick={() => onAnswer(day)}>Add to Day</button>
      </div>
    </DialogOverlay>
  );
}
