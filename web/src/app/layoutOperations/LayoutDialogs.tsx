// The dialogs around moving documents and making Folders: "Confirm folder
// move", "File name already used" and "New folder".
import { useState, type KeyboardEvent } from "react";
import { DialogOverlay } from "../../ui/DialogOverlay";
import type { NameRequest } from "./documentMoves";

const selectStem = (input: HTMLInputElement) => {
  const dot = input.value.lastIndexOf(".");
  input.setSelectionRange(0, dot > 0 ? dot : input.value.length);
};

const onEnter = (run: () => void) => (event: KeyboardEvent<HTMLInputElement>) => {
  if (event.key !== "Enter") return;
  event.preventDefault();
  run();
};

export function ConfirmMoveDialog({ message, onAnswer }: { message: string; onAnswer(proceed: boolean): void }) {
  return (
    <DialogOverlay aria-label="Confirm folder move" className="confirm-move-dialog" onRequestClose={() => onAnswer(false)}>
      <h2>Remove from board?</h2>
      <p>{message}</p>
      <div className="dialog-actions">
        <button type="button" className="dialog-button" onClick={() => onAnswer(false)}>Cancel</button>
        <button type="button" className="dialog-button dialog-button--primary" autoFocus onClick={() => onAnswer(true)}>Proceed</button>
      </div>
    </DialogOverlay>
  );
}

export function NameUsedDialog({ request, onAnswer }: { request: NameRequest; onAnswer(name: string | null): void }) {
  const [value, setValue] = useState(request.proposed);
  const [problem, setProblem] = useState<string | null>(null);
  const [checking, setChecking] = useState(false);
  const confirm = async () => {
    if (checking) return;
    setChecking(true);
    const refused = await request.check(value);
    setChecking(false);
    if (refused) setProblem(refused);
    else onAnswer(value.trim());
  };
  return (
    <DialogOverlay aria-label="File name already used" className="name-used-dialog" onRequestClose={() => onAnswer(null)}>
      <h2>{`“${request.name}” already exists`}</h2>
      <p>{`The ${request.targetKind} “${request.targetName}” already has a file with this name. Rename this file to move it there, or cancel the move.`}</p>
      <label>
        New name
        <input autoFocus value={value} onFocus={(e) => selectStem(e.target)} onChange={(e) => setValue(e.target.value)} onKeyDown={onEnter(() => void confirm())} />
      </label>
      {problem ? <p className="dialog-error" role="alert">{problem}</p> : null}
      <div className="dialog-actions">
        <button type="button" className="dialog-button" onClick={() => onAnswer(null)}>Cancel</button>
        <button type="button" className="dialog-button dialog-button--primary" disabled={checking} onClick={() => void confirm()}>Rename and Move</button>
      </div>
    </DialogOverlay>
  );
}

export function NewFolderDialog({ parentName, onCreate, onCancel }: { parentName: string; onCreate(name: string): Promise<boolean>; onCancel(): void }) {
  const [value, setValue] = useState("");
  const [problem, setProblem] = useState<string | null>(null);
  const create = async () => {
    if (value.trim() === "") {
      setProblem("Enter a folder name.");
      return;
    }
    if (await onCreate(value.trim())) return;
    setProblem(null);
  };
  return (
    <DialogOverlay aria-label="New folder" className="new-folder-dialog" onRequestClose={onCancel}>
      <h2>New folder</h2>
      <label>
        <span className="new-folder-dialog__parent">{`${parentName}/`}</span>
        <input autoFocus placeholder="folder name" aria-label="folder name" value={value} onChange={(e) => setValue(e.target.value)} onKeyDown={onEnter(() => void create())} />
      </label>
      {problem ? <p className="dialog-error" role="alert">{problem}</p> : null}
      <div className="dialog-actions">
        <button type="button" className="dialog-button" onClick={onCancel}>Cancel</button>
        <button type="button" className="dialog-button dialog-button--primary" onClick={() => void create()}>Create</button>
      </div>
    </DialogOverlay>
  );
}
