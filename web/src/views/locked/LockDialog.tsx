import { useState } from "react";
import { DialogOverlay } from "../../ui";
import { OlderCopiesNote } from "./OlderCopiesNote";
import { PinPad } from "./PinPad";
import { OWNER_CHECK_UNAVAILABLE, OWNER_CHECK_UNAVAILABLE_HELP, ownerCheckUnavailable, type LockedFilesStatus } from "../../model/lockedFiles";
import "./locked.css";
import { platformWords } from "../../platform/platformWords";

/** The commands the dialog uses. */
export type LockDialogClient = {
  setup: (pin: string) => Promise<unknown>;
  changePin: (current: string | null, pin: string) => Promise<unknown>;
  unlockWithOwnerAuth: (reason: string) => Promise<unknown>;
};

export type LockDialogProps = {
  name: string;
  hasResourceFolder: boolean;
  status: LockedFilesStatus;
  client: LockDialogClient;
  refreshStatus: () => Promise<void>;
  onCancel: () => void;
  /** Locks the document; true once it is locked. */
  onLock: () => Promise<boolean>;
  writeClipboard?: (text: string) => Promise<void>;
};

type Step = "confirm" | "choosePin" | "confirmPin" | "recovery";

const messageOf = (error: unknown, fallback: string) =>
  error && typeof error === "object" && typeof (error as { message?: unknown }).message === "string" && (error as { message: string }).message
    ? (error as { message: string }).message
    : fallback;

/** Locks one document, setting up locked files (a PIN and a recovery key) on first use. */
export function LockDialog({ name, hasResourceFolder, status, client, refreshStatus, onCancel, onLock, writeClipboard }: LockDialogProps) {
  const [step, setStep] = useState<Step>("confirm");
  const [firstPin, setFirstPin] = useState("");
  const [mismatch, setMismatch] = useState(false);
  const [recoveryKey, setRecoveryKey] = useState("");
  const [saved, setSaved] = useState(false);
  const [copied, setCopied] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | undefined>();

  const lock = async () => {
    setBusy(true);
    setError(undefined);
    try {
      if (await onLock()) return;
    } finally {
      setBusy(false);
    }
  };

  const choosePin = async () => {
    if (status.state === "needsPin") {
      try {
        if (!(await client.unlockWithOwnerAuth("choose a PIN for locked files"))) return;
      } catch (e) {
        setError(ownerCheckUnavailable(e) ? OWNER_CHECK_UNAVAILABLE_HELP : messageOf(e, OWNER_CHECK_UNAVAILABLE));
        return;
      }
    }
    setStep("choosePin");
  };

  const confirmPin = async (pin: string): Promise<string | undefined> => {
    if (pin !== firstPin) {
      setFirstPin("");
      setMismatch(true);
      setStep("choosePin");
      return undefined;
    }
    try {
      if (status.state === "needsPin") {
        await client.changePin(null, pin);
        await refreshStatus();
        await lock();
        return undefined;
      }
      const key = await client.setup(pin);
      await refreshStatus();
      setRecoveryKey(String(key));
      setStep("recovery");
      return undefined;
    } catch (e) {
      return messageOf(e, "Couldn't set up locked files");
    }
  };

  const body = (() => {
    switch (step) {
      case "confirm":
        return (
          <>
            <h2 className="dialog-title">Lock “{name}”</h2>
            <div className="dialog-message">
              <p>The file is encrypted on disk and opens only after you enter your PIN. While it’s locked, AI chat, MCP, search, Share and Socials can’t read it.</p>
              <OlderCopiesNote />
              {hasResourceFolder && <p>Images and attachments in its Resources folder are not encrypted.</p>}
              {status.state === "notSetUp" && <p>First, choose a PIN. It unlocks all your locked files.</p>}
              {status.state === "needsPin" && <p>{`${platformWords.thisComputerAtStart} has the key for locked files but no PIN. Confirm with ${platformWords.yourPassword}, then choose one.`}</p>}
              {error && <p className="dialog-error" role="alert">{error}</p>}
            </div>
            <div className="dialog-actions">
              <button type="button" className="dialog-button" disabled={busy} onClick={onCancel}>Cancel</button>
              <button type="button" className="dialog-button dialog-button--primary" autoFocus disabled={busy}
                onClick={() => void (status.state === "ready" ? lock() : choosePin())}>
                {status.state === "ready" ? "Lock" : "Choose a PIN…"}
              </button>
            </div>
          </>
        );
      case "choosePin":
        return (
          <PinPad
            key="choose"
            title="Choose a PIN"
            subtitle={mismatch ? "The PINs didn't match" : "4 to 8 digits. One PIN unlocks all locked files."}
            submitLabel="Continue"
            onSubmit={async (pin) => {
              setFirstPin(pin);
              setMismatch(false);
              setStep("confirmPin");
              return undefined;
            }}
          />
        );
      case "confirmPin":
        return <PinPad key="confirm" title="Enter the PIN again" fixedLength={firstPin.length} onSubmit={confirmPin} />;
      case "recovery":
        return (
          <>
            <h2 className="dialog-title">Save your recovery key</h2>
            <div className="dialog-message">
              <p>{`It opens your locked files on another ${platformWords.computer}, or if ${platformWords.thisComputer}’s ${platformWords.keyring} is lost. Without it and without ${platformWords.thisComputer}, locked files can’t be recovered. Keep it in a password manager or on paper, not next to the files.`}</p>
              <code className="locked-recovery-key">{recoveryKey}</code>
              {writeClipboard && (
                <button type="button" className="dialog-button" onClick={() => void writeClipboard(recoveryKey).then(() => setCopied(true))}>
                  {copied ? "Copied" : "Copy"}
                </button>
              )}
              <label>
                <input type="checkbox" checked={saved} onChange={(event) => setSaved(event.target.checked)} /> I’ve saved my recovery key
              </label>
            </div>
            <div className="dialog-actions">
              <button type="button" className="dialog-button dialog-button--primary" disabled={!saved || busy} onClick={() => void lock()}>
                Lock “{name}”
              </button>
            </div>
          </>
        );
    }
  })();

  return (
    <DialogOverlay className="lock-dialog" aria-label={`Lock “${name}”`} busy={busy} onRequestClose={busy ? () => undefined : onCancel}>
      {body}
    </DialogOverlay>
  );
}
