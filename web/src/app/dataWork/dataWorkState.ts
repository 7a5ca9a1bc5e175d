// What the page shows of backups and transfers while they run; never saved.
import { backupPercent, backupProgressLabel, type BackupProgress } from "../../model/backups";

export type TransferKind = "exporting" | "inspecting" | "importing";

export interface DataWorkState {
  backupRunning: boolean;
  cancelRequested: boolean;
  /** The native backup was started, so cancelling must reach the core. */
  backupSent: boolean;
  progress: BackupProgress | null;
  transfer: TransferKind | null;
  transferStatus: string | null;
  /** The question an import waits on, shown in the page's own dialog. */
  importQuestion: string | null;
}

export const IDLE_DATA_WORK: DataWorkState = {
  backupRunning: false, cancelRequested: false, backupSent: false, progress: null, transfer: null, transferStatus: null, importQuestion: null,
};

/** One backup or one transfer at a time, never both. */
export const dataWorkBusy = (state: DataWorkState): boolean => state.backupRunning || state.transfer !== null;

/** How layout operations name the work they wait for ("Wait for the backup to finish…"), or null. */
export function dataWorkName(state: DataWorkState): string | null {
  if (state.backupRunning) return "the backup";
  if (state.transfer === "exporting") return "the export";
  if (state.transfer === "inspecting" || state.transfer === "importing") return "the import";
  return null;
}

/** The toolbar's backup status while a backup runs: its percentage, or that it is cancelling, and the progress texts. */
export function toolbarBackupStatus(state: DataWorkState): { percent: number | null; cancelling: boolean; label?: string; detail?: string } | null {
  if (!state.backupRunning) return null;
  if (state.progress === null) return { percent: null, cancelling: state.cancelRequested };
  return { percent: backupPercent(state.progress), cancelling: state.cancelRequested, ...backupProgressLabel(state.progress) };
}
