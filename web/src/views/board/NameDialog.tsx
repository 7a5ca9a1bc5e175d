// A dialog that asks for a board name: "New Project Board" and "Rename board".
import { useState } from "react";
import { DialogOverlay } from "../../ui";

export interface NameDialogProps {
  title: string;
  subtitle?: string;
  initial?: string;
  confirmLabel: string;
  /** Answers the refusal text, or null when the name was taken. */
  onSubmit(name: string): string | null;
  onCancel(): void;
}

export function NameDialog({ title, subtitle, initial = "", confirmLabel, onSubmit, onCancel }: NameDialogProps) {
  const [name, setName] = useState(initial);
  const [error, setError] = useState<string | null>(null);
  const submit = () => setError(onSubmit(name));
  return (
    <DialogOverlay className="board-name-dialog" aria-label={title} onRequestClose={onCancel}>
      <h2 className="dialog-title">{title}</h2>
      {subtitle && <div className="dialog-message">{subtitle}</div>}
      <label className="board-name-field">
        <span>Board name</span>
        <input
          autoFocus
          value={name}
          onChange={(event) => {
            setName(event.target.value);
            setError(null);
          }}
          onKeyDown={(event) => {
            if (event.key !== "Enter") return;
            event.preventDefault();
            submit();
          }}
        />
      </label>
      {error && (
        <div className="dialog-error" role="alert">
          {error}
        </div>
      )}
      <div className="dialog-actions">
        <button type="button" className="dialog-button" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className="dialog-button dialog-button--primary" onClick={submit}>
          {confirmLabel}
        </button>
      </div>
    </DialogOverlay>
  );
}
