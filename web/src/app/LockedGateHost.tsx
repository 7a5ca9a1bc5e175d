// The gate for a locked document asked for while locked files are locked,
// and the dialog that locks a document.
import type { ReactNode } from "react";
import { lockedFilesClient } from "../platform/native";
import { LockDialog, LockedFileGate, OtherKeysDialog, lockedFilesUnavailable } from "../views/locked";
import type { LockRequest } from "./lockedDocuments";
import type { FrameController, FrameStatus } from "./frameController";

const fileName = (path: string) => path.split("/").pop() ?? path;

export function lockedGateFor(
  frame: FrameController,
  status: FrameStatus,
  pendingUnlock: { path: string } | null,
): ReactNode {
  if (!pendingUnlock || !status.lockedFilesLocked) return undefined;
  if (!status.lockedFiles) return <div className="locked-gate">{lockedFilesUnavailable(status.lockedFilesProblem)}</div>;
  return (
    <LockedFileGate
      name={fileName(pendingUnlock.path)}
      status={status.lockedFiles}
      client={lockedFilesClient}
      refreshStatus={() => frame.refreshLockedFilesStatus()}
      showError={(text) => frame.showErrorToast(text)}
      openPrivacySettings={() => frame.openSettings("privacy")}
    />
  );
}

/** The lock dialog while one is asked for. */
export function lockDialogFor(frame: FrameController, status: FrameStatus, request: LockRequest | null): ReactNode {
  if (!request || !status.lockedFiles) return null;
  return (
    <LockDialog
      name={fileName(request.path)}
      hasResourceFolder={request.hasResourceFolder}
      status={status.lockedFiles}
      client={lockedFilesClient}
      refreshStatus={() => frame.refreshLockedFilesStatus()}
      onCancel={() => frame.lockedDocuments.dialog.update(() => null)}
      onLock={() => frame.lockedDocuments.lock(request.path)}
      writeClipboard={(text) => navigator.clipboard.writeText(text)}
    />
  );
}

/** The question before a locked file that also opens with other keys is saved for this computer only. */
export function otherKeysDialogFor(frame: FrameController, path: string | null): ReactNode {
  if (path === null) return null;
  return (
    <OtherKeysDialog
      name={fileName(path)}
      onKeep={() => void frame.lockedDocuments.answerOtherKeys(true)}
      onCancel={() => void frame.lockedDocuments.answerOtherKeys(false)}
    />
  );
}
