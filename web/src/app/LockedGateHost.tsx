// The gate for a locked document asked for while locked files are locked.
import type { ReactNode } from "react";
import { lockedFilesClient } from "../platform/native";
import { LockedFileGate } from "../views/locked";
import type { FrameController, FrameStatus } from "./frameController";

const fileName = (path: string) => path.split("/").pop() ?? path;

export function lockedGateFor(
  frame: FrameController,
  status: FrameStatus,
  pendingUnlock: { path: string } | null,
): ReactNode {
  if (!pendingUnlock || !status.lockedFilesLocked) return undefined;
  if (!status.lockedFiles) return <div className="locked-gate">Locked files are unavailable on this computer.</div>;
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
