// What the page shows of backups and transfers while they run; never saved.
import type { BackupProgress } from "../../model/backups";

export type TransferKind = "exporting" | "inspecting" | "importing";

export interface DataWorkState {
  backupRunning: boolean;
  cancelRequested: boolean;
  /** The native backup was started, so cancelling must reach the core. */
  backupSent: boolean;
  progress: BackupProgress | null;
  transfer: TransferKind | null;
  transferStatus: string | null;
}

export const IDLE_DATA_WORK: DataWorkState = {
  backupRunning: false, cancelRequested: false, backupSent: false, progress: null, transfer: null, transferStatus: null,
};

/** One backup or one transfer at a time, never both. */
export const dataWorkBusy = (state: DataWorkState): boolean => state.backupRunning || state.transfer !== null;
