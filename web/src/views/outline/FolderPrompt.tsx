import { useState, type KeyboardEvent } from "react";
import { DialogOverlay } from "../../ui";

export type FolderPromptState =
  | { step: "adopt"; folderName: string; projectName: string }
  | { step: "resources"; entries: readonly string[]; folderName: string; fileName: string }
  | { step: "name"; folderName: string; folderPath: string };

export type FolderPromptProps = {
  prompt: FolderPromptState;
  busy: boolean;
  onCreate: (name: string) => void;
  onLinkResources: () => void;
  onCancel: () => void;
  onAdopt: () => void;
  onConnectOnly: () => void;
};

const items = (count: number) => (count === 1 ? "1 item" : `${count} items`);

/** The questions asked when a folder is connected: join the Project, lend its files, or start its first document. */
export function FolderPrompt({ prompt, busy, onCreate, onLinkResources, onCancel, onAdopt, onConnectOnly }: FolderPromptProps) {
  const label = { adopt: "Move folder into Project", resources: "Add folder items to Resources", name: "Create a file for this folder" }[prompt.step];
  return (
    <DialogOverlay className="folder-prompt" aria-label={label} aria-busy={busy || undefined} busy={busy} onRequestClose={onCancel}>
      {prompt.step === "adopt" && (
        <>
          <h2 className="dialog-title">
            Move “{prompt.folderName}” into {prompt.projectName}?
          </h2>
          <p className="dialog-message">It becomes a Folder in {prompt.projectName}'s sidebar. Its files move with it; links to them are updated.</p>
          <div className="dialog-actions">
            <button type="button" className="dialog-button dialog-button--primary" disabled={busy} autoFocus onClick={onAdopt}>
              Move into {prompt.projectName}
            </button>
            <button type="button" className="dialog-button" disabled={busy} onClick={onConnectOnly}>
              Only connect
            </button>
            <button type="button" className="dialog-button" disabled={busy} onClick={onCancel}>
              Cancel
            </button>
          </div>
        </>
      )}
      {prompt.step === "resources" && (
        <>
          <h2 className="dialog-title">Add the folder's files to Resources?</h2>
          <p className="dialog-message">
            Link the {items(prompt.entries.length)} in “{prompt.folderName}” to the Resources of {prompt.fileName}. They stay where they are.
          </p>
          <div className="dialog-actions">
            <button type="button" className="dialog-button dialog-button--primary" disabled={busy} autoFocus onClick={onLinkResources}>
              Add {items(prompt.entries.length)}
            </button>
            <button type="button" className="dialog-button" disabled={busy} onClick={onCancel}>
              Not now
            </button>
          </div>
        </>
      )}
      {prompt.step === "name" && <NameStep folderName={prompt.folderName} busy={busy} onCreate={onCreate} onCancel={onCancel} />}
    </DialogOverlay>
  );
}

function NameStep({ folderName, busy, onCreate, onCancel }: { folderName: string; busy: boolean; onCreate: (name: string) => void; onCancel: () => void }) {
  const [name, setName] = useState(folderName);
  const submit = () => {
    const trimmed = name.trim();
    if (trimmed === "") onCancel();
    else onCreate(trimmed);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter" && !event.nativeEvent.isComposing) {
      event.preventDefault();
      submit();
    }
  };
  return (
    <>
      <h2 className="dialog-title">Create a file for this folder?</h2>
      <p className="dialog-message">“{folderName}” has no Markdown file yet.</p>
      <input
        className="dialog-input"
        aria-label="File name"
        placeholder="file name"
        value={name}
        disabled={busy}
        autoFocus
        onFocus={(event) => event.currentTarget.select()}
        onChange={(event) => setName(event.target.value)}
        onKeyDown={onKeyDown}
      />
      <div className="dialog-actions">
        <button type="button" className="dialog-button" disabled={busy} onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className="dialog-button dialog-button--primary" disabled={busy} onClick={submit}>
          Create
        </button>
      </div>
    </>
  );
}
