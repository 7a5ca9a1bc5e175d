// What the Data and Privacy tabs ask of the core and of the frame.
import type { FileTreeNode } from "../../model/appState";
import type { BackupProgress } from "../../model/backups";

export interface DataTabServices {
  pickBackupFolder(): Promise<unknown>;
  managedResourceFolder(documentPath: string): Promise<boolean>;
  fileSizes(paths: string[]): Promise<unknown>;
  backupFolderUsage(path: string): Promise<unknown>;
  archiveInventory(documentPaths: string[]): Promise<unknown>;
  deleteArchives(documentPath: string, archivePaths: string[]): Promise<unknown>;
  showInFileManager(path: string): Promise<unknown>;
}

/**
 * The running transfer's status line, read where it shows: a new line then
 * redraws those places only, not every tab of the dialog.
 */
export interface TransferStatusSource {
  read(): string | null;
  subscribe(listener: () => void): () => void;
}

/** Which transfer runs, if one does, read where it shows. */
export interface TransferKindSource {
  read(): TransferKind | null;
  subscribe(listener: () => void): () => void;
}

export type TransferKind = "exporting" | "inspecting" | "importing";

/** The frame's backup and transfer state and actions, as the Data tab shows them. */
export interface DataWorkView {
  fileTree: readonly FileTreeNode[];
  backupRunning: boolean;
  cancelRequested: boolean;
  progress: BackupProgress | null;
  transfer: TransferKindSource;
  transferStatus: TransferStatusSource;
  /** The page has loaded, is not being repaired and no Project folder update runs: backups may start. */
  workMayStart: boolean;
  backUpNow(): void;
  cancelBackup(): void;
  exportAll(): void;
  importArchive(): void;
  backupFolderChosen(path: string): void;
}
