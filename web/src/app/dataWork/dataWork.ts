// Backups and transfers of the running page: their shared state, the backup
// runner with its schedule, and the export and import flows, over the frame.
import type { FileTreeNode } from "../../model/appState";
import { asNativeError, type NativeClient, type NativeClientError } from "../../platform/native";
import { listenNativeEvent } from "../../platform/nativeEvents";
import { createStateCell, type StateCell } from "../../stores/activation";
import { BackupRunner, type BackupSettings } from "./backupRunner";
import { dataWorkBusy, IDLE_DATA_WORK, type DataWorkState } from "./dataWorkState";
import { runTransferExport } from "./transferExport";
import { storeReloadNotice } from "../sessionNotices";
import { runTransferImport } from "./transferImport";

/** What backups and transfers need of the frame. */
export interface DataWorkFrame {
  client: NativeClient;
  settings(): Record<string, unknown>;
  /** Calls `changed` after every settings change; the returned function stops it. */
  watchSettings(changed: () => void): () => void;
  updateSettings(patch: Record<string, unknown>): void;
  mayRun(): boolean;
  /** `whileWriting`, when given, is handed the app state's text while the core writes it. */
  makeEverythingDurable(whileWriting?: (text: string) => void): Promise<void>;
  makeDocumentsDurable(): Promise<void>;
  /** The app state written and flushed now; `whileWriting`, when given, is handed its text while the core writes it. */
  makeStateDurable(whileWriting?: (text: string) => void): Promise<void>;
  appStatePath(): string | null;
  /** What the last save of the app state wrote, with the file's revision after it, or null. */
  savedAppState(): { text: string; revision: string } | null;
  beginTransfer(): void;
  endTransfer(reloading: boolean): void;
  pauseSaving(): () => void;
  reload(): void;
  showErrorToast(text: string): void;
}

const pickedPath = (picked: unknown): string | null => {
  if (typeof picked === "string") return picked;
  return picked && typeof picked === "object" && typeof (picked as { path?: unknown }).path === "string" ? (picked as { path: string }).path : null;
};

/** A file the state still names but that is gone has nothing to export. */
const presentRead = <T>(read: T | NativeClientError): T | NativeClientError | null =>
  read instanceof Error && read.code === "missing" ? null : read;

async function mapped<T>(operation: string, run: () => Promise<T>): Promise<T> {
  try {
    return await run();
  } catch (error) {
    throw asNativeError(error, operation);
  }
}

export class DataWork {
  readonly state: StateCell<DataWorkState> = createStateCell(IDLE_DATA_WORK);
  /** The transfer's status line alone, for the places that show it. */
  readonly transferStatus = { read: () => this.state.get().transferStatus, subscribe: (listener: () => void) => this.state.subscribe(listener) };
  /** Which transfer runs, if one does, for the places that show it busy. */
  readonly transferKind = { read: () => this.state.get().transfer, subscribe: (listener: () => void) => this.state.subscribe(listener) };
  readonly backup: BackupRunner;
  #answerImport: ((yes: boolean) => void) | null = null;

  constructor(private readonly frame: DataWorkFrame) {
    const client = frame.client;
    this.backup = new BackupRunner({
      state: this.state,
      settings: () => this.#backupSettings(),
      setLastBackupTime: (iso) => frame.updateSettings({ lastBackupTime: iso }),
      mayRun: () => frame.mayRun(),
      makeDocumentsDurable: () => frame.makeDocumentsDurable(),
      authorizationStatus: (path) => mapped("check the backup folder", () => client.authorizationStatus(path, "backup_destination")),
      managedResourceFolder: (path) => client.hasManagedResourceFolder(path),
      createBackup: (files, destination) => mapped("back up", () => client.createBackup(files, destination)),
      cancelBackup: () => mapped("cancel the backup", () => client.cancelBackup()),
      filesModifiedSince: (files, since) => mapped("check for changes", () => client.filesModifiedSince(files, since)),
      showErrorToast: (text) => frame.showErrorToast(text),
      now: () => new Date(),
      wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    });
  }

  #backupSettings(): BackupSettings {
    const s = this.frame.settings();
    return {
      backupFolder: typeof s.backupFolder === "string" && s.backupFolder !== "" ? s.backupFolder : null,
      backupSelection: Array.isArray(s.backupSelection) ? s.backupSelection.filter((p): p is string => typeof p === "string") : [],
      backupResourceFiles: s.backupResourceFiles === true,
      backupSchedule: s.backupSchedule,
      lastBackupTime: typeof s.lastBackupTime === "string" ? s.lastBackupTime : null,
      fileTree: Array.isArray(s.fileTree) ? (s.fileTree as FileTreeNode[]) : [],
    };
  }

  /** Listens to backup progress and runs the schedule; the returned function stops both. */
  start(): () => void {
    let stopProgress: (() => void) | null = null;
    let stopped = false;
    listenNativeEvent("backup-progress", (event) => this.backup.progress(event.payload))
      .then((stop) => (stopped ? stop() : (stopProgress = stop)))
      .catch((error: unknown) => console.error("Failed to listen for backup progress:", error));
    const stopSchedule = this.backup.startSchedule(
      (ms, run) => {
        const timer = setInterval(run, ms);
        return () => clearInterval(timer);
      },
      (changed) => this.frame.watchSettings(changed),
    );
    return () => {
      stopped = true;
      stopProgress?.();
      stopSchedule();
    };
  }

  /** A new backup folder from the settings: stored, then its permission verified. */
  async chooseBackupFolder(path: string): Promise<void> {
    this.backup.folderChanged();
    this.frame.updateSettings({ backupFolder: path });
    try {
      const status = (await this.frame.client.authorizationStatus(path, "backup_destination")) as { authorized?: unknown };
      if (status?.authorized !== true) throw new Error("not authorised");
    } catch (error) {
      console.error("Backup folder verification failed:", error);
      this.frame.showErrorToast("The backup folder could not be verified. Select it again to restore access.");
    }
  }

  #startTransfer(kind: "exporting" | "inspecting"): boolean {
    if (dataWorkBusy(this.state.get()) || !this.frame.mayRun()) return false;
    this.state.update((s) => ({ ...s, transfer: kind, transferStatus: null }));
    this.frame.beginTransfer();
    return true;
  }

  #setStatus = (text: string) => this.state.update((s) => ({ ...s, transferStatus: text }));

  async exportAll(): Promise<void> {
    if (!this.#startTransfer("exporting")) return;
    const client = this.frame.client;
    try {
      await runTransferExport({
        setStatus: this.#setStatus,
        pickDestination: async () => pickedPath(await client.pickTransferExportDestinationGrant()),
        makeDocumentsDurable: () => this.frame.makeDocumentsDurable(),
        makeStateDurable: (whileWriting) => this.frame.makeStateDurable(whileWriting),
        readAppState: async () => {
          // The state was saved a moment ago: what was written is what a read would bring back.
          const saved = this.frame.savedAppState();
          if (saved !== null) return saved;
          const path = this.frame.appStatePath();
          if (path === null) throw new Error("Velmar app state is not ready to export.");
          return client.readTextSnapshot(path);
        },
        listMarkdown: async (root) => {
          const listed = await client.listTransferMarkdownHeads(root);
          return { paths: listed.paths, heads: listed.heads.map(presentRead) };
        },
        readHeads: async (paths) => (await client.readTransferMarkdownHeads(paths)).map(presentRead),
        exportArchive: (args) => mapped("export", () => client.invoke("export_transfer_archive_v1", args as never)),
        showErrorToast: (text) => this.frame.showErrorToast(text),
      });
    } finally {
      this.state.update((s) => ({ ...s, transfer: null }));
      this.frame.endTransfer(false);
    }
  }

  #askImport(question: string): Promise<boolean> {
    this.state.update((s) => ({ ...s, importQuestion: question }));
    return new Promise((resolve) => (this.#answerImport = resolve));
  }

  /** The user's answer to the import question. */
  answerImport(yes: boolean): void {
    const answer = this.#answerImport;
    this.#answerImport = null;
    this.state.update((s) => ({ ...s, importQuestion: null }));
    answer?.(yes);
  }

  async importArchive(): Promise<void> {
    if (!this.#startTransfer("inspecting")) return;
    const client = this.frame.client;
    let reloading = false;
    try {
      reloading = await runTransferImport({
        setKind: (kind) => this.state.update((s) => ({ ...s, transfer: kind })),
        setStatus: this.#setStatus,
        pickArchive: async () => pickedPath(await client.pickTransferArchiveGrant()),
        inspect: (path) => mapped("inspect the archive", () => client.inspectTransferArchiveV1(path)),
        releaseInspection: async () => {
          await client.invoke("release_transfer_inspection_v1");
        },
        confirm: (question) => this.#askImport(question),
        pickParent: async () => pickedPath(await client.pickTransferImportParentGrant()),
        makeEverythingDurable: () => this.frame.makeEverythingDurable(),
        pauseSaving: () => this.frame.pauseSaving(),
        apply: (args) => mapped("import", () => client.applyTransferArchiveV1(args)),
        reload: () => this.frame.reload(),
        keepReloadNotice: (text) => storeReloadNotice(text),
        showErrorToast: (text) => this.frame.showErrorToast(text),
      });
    } finally {
      if (!reloading) this.state.update((s) => ({ ...s, transfer: null }));
      this.frame.endTransfer(reloading);
    }
  }
}
