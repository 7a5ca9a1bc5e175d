import { basename } from "../../model/projectLayout";
import { DialogOverlay } from "../../ui";

export type DropChoice = "connect" | "copy" | "move";

export type ResourceDropDialogProps = {
  /** The document the files were dropped onto. */
  filePath: string;
  count: number;
  onChoose: (choice: DropChoice | null) => void;
};

const CHOICES: readonly { choice: DropChoice; label: string; explanation: string }[] = [
  { choice: "connect", label: "Connect", explanation: "Link to the original file. It stays where it is." },
  { choice: "copy", label: "Copy", explanation: "Keep the original and put a copy beside this document." },
  { choice: "move", label: "Move", explanation: "Put the file beside this document and remove it from its original location." },
];

const withoutExtension = (path: string) => {
  const name = basename(path);
  const dot = name.lastIndexOf(".");
  return dot > 0 ? path.slice(0, path.length - (name.length - dot)) : path;
};

/** Asks what to do with files dropped onto a document. */
export function ResourceDropDialog({ filePath, count, onChoose }: ResourceDropDialogProps) {
  const title = count === 1 ? "Add resource" : `Add ${count} resources`;
  return (
    <DialogOverlay className="resource-drop-dialog" aria-label={title} onRequestClose={() => onChoose(null)}>
      <h2 className="dialog-title">{title}</h2>
      <p className="dialog-subtitle">Attach to {basename(filePath)}</p>
      <div className="resource-drop-choices">
        {CHOICES.map(({ choice, label, explanation }) => (
          <button key={choice} type="button" className="resource-drop-choice" onClick={() => onChoose(choice)}>
            <span className="resource-drop-choice__label">{label}</span>
            <span className="resource-drop-choice__explanation">{explanation}</span>
          </button>
        ))}
      </div>
      <p className="dialog-note">
        Copies and moved files go into {withoutExtension(filePath)}. This folder follows the document when moved between folders.
      </p>
      <div className="dialog-actions">
        <button type="button" className="dialog-button" onClick={() => onChoose(null)}>
          Cancel
        </button>
      </div>
    </DialogOverlay>
  );
}
