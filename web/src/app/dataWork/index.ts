export { DataWork, type DataWorkFrame } from "./dataWork";
export { BackupRunner, type BackupDeps, type BackupSettings } from "./backupRunner";
export { dataWorkBusy, dataWorkName, IDLE_DATA_WORK, toolbarBackupStatus, type DataWorkState, type TransferKind } from "./dataWorkState";
export { runTransferExport, type ExportDeps } from "./transferExport";
export { runTransferImport, type ImportDeps } from "./transferImport";
export { locatePlaceholder, LOCATE_FAILED, type LocateDeps } from "./locatePlaceholder";
