// The coding workspace dialog: the chat's private project copy and the
// choice between the document assistant and the coding profile. Where the
// workspace is not available, its answer shows as the dialog's error and
// the coding profile stays off.
import { useEffect, useState } from "react";
import { ModalDialog } from "../../ui";

export interface CodingStatus {
  token: string;
  projectPath: string;
  needsSelection: boolean;
  fileCount: number;
  excludedCount: number;
}

export interface CodingWorkspacePort {
  status(owner: Record<string, string>, token: string | null): Promise<CodingStatus>;
  select(owner: Record<string, string>): Promise<CodingStatus | null>;
}

export interface CodingDialogProps {
  ownerName: string;
  owner: Record<string, string>;
  token: string | null;
  port: CodingWorkspacePort;
  coding: boolean;
  locked: boolean;
  onProfile(profile: { profile: "document-assistant" } | { profile: "coding"; projectToken: string }): void;
  onClose(): void;
}

const message = (error: unknown) => (error instanceof Error ? error.message : typeof error === "object" && error !== null && "message" in error ? String((error as { message: unknown }).message) : String(error));

export function CodingDialog(props: CodingDialogProps) {
  const [status, setStatus] = useState<CodingStatus | null>(null);
  const [action, setAction] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const ready = !!status && !status.needsSelection;

  // Read once as the dialog opens.
  useEffect(() => {
    let live = true;
    props.port.status(props.owner, props.token).then(
      (found) => live && setStatus(found),
      (failure: unknown) => live && setError(message(failure)),
    );
    return () => {
      live = false;
    };
  }, []);

  const select = async () => {
    setAction("Selecting project…");
    setError(null);
    try {
      const picked = await props.port.select(props.owner);
      if (picked) setStatus(picked);
    } catch (failure) {
      setError(message(failure));
    } finally {
      setAction(null);
    }
  };
  return (
    <div className="dialog-overlay">
      <ModalDialog className="dialog ai-chat-coding" aria-label={`Coding · ${props.ownerName}`} onRequestClose={props.onClose}>
        <header className="ai-chat-header">
          <h2>Coding · {props.ownerName}</h2>
          <button type="button" onClick={props.onClose}>
            Close coding workspace
          </button>
        </header>
        <p className="ai-chat-note">Codex edits a separate project copy. Review its changes here before applying them to your original project.</p>
        <button type="button" disabled={action !== null} onClick={() => void select()}>
          Select project folder
        </button>
        {status ? (
          <p className="ai-chat-note">
            {status.projectPath}{" "}
            {status.needsSelection
              ? "Select this folder again to authorize work on this Mac."
              : `${status.fileCount} files copied · ${status.excludedCount} excluded entries`}
          </p>
        ) : null}
        <div className="ai-chat-row">
          <button type="button" disabled={props.locked || !props.coding} onClick={() => props.onProfile({ profile: "document-assistant" })}>
            Use document assistant
          </button>
          <button
            type="button"
            disabled={props.locked || !ready || props.coding}
            onClick={() => status && props.onProfile({ profile: "coding", projectToken: status.token })}
          >
            Use Codex coding profile
          </button>
        </div>
        {action ? <p className="ai-chat-note">{action}</p> : null}
        {error ? (
          <p role="alert" className="ai-chat-error">
            {error}
          </p>
        ) : null}
      </ModalDialog>
    </div>
  );
}
