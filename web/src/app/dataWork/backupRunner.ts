// The backup run, by hand or on schedule: the plan's files, the folder's
// permission, durable documents, then the native backup, which the user may cancel.
import {
  asBackupProgress, asBackupSchedule, backupArchivePath, backupFiles, findResourceFolders, folderAccess, FOLDER_ACCESS_TEXTS,
  SCHEDULE_CHECK_MS, scheduleDue, type FolderAccess,
} from "../../model/backups";
import type { FileTreeNode } from "../../model/appState";
import { isSameOrUnder } from "../../platform/paths";
import type { StateCell } from "../../stores/activation";
import { dataWorkBusy, type DataWorkState } from "./dataWorkState";

export interface BackupSettings {
  backupFolder: string | null;
  backupSelection: string[];
  backupResourceFiles: boolean;
  backupSchedule: unknown;
  lastBackupTime: string | null;
  fileTree: FileTreeNode[];
}

export interface BackupDeps {
  state: StateCell<DataWorkState>;
  settings(): BackupSettings;
  setLastBackupTime(iso: string): void;
  /** Ready, not in repair and no layout operation running. */
  mayRun(): boolean;
  makeDocumentsDurable(): Promise<void>;
  authorizationStatus(path: string): Promise<unknown>;
  managedResourceFolder(documentPath: string): Promise<boolean>;
  createBackup(files: string[], destination: string): Promise<unknown>;
  cancelBackup(): Promise<unknown>;
  filesModifiedSince(files: string[], sinceSeconds: number): Promise<unknown>;
  showErrorToast(text: string): void;
  now(): Date;
  wait(ms: number): Promise<void>;
}

/** How often a cancel is asked again while the sent backup has not yet begun in the core. */
export const CANCEL_RETRY_MS = 100;

const errorCode = (error: unknown): string | undefined =>
  error && typeof error === "object" && typeof (error as { code?: unknown }).code === "string" ? (error as { code: string }).code : undefined;
const errorPath = (error: unknown): string | undefined =>
  error && typeof error === "object" && typeof (error as { path?: unknown }).path === "string" ? (error as { path: string }).path : undefined;

export class BackupRunner {
  /** Changes with every new backup folder, so a run that outlived its folder stops. */
  #folderEpoch = 0;
  #shownProblem: string | null = null;
  /** The native backup asked for and not yet answered, one token per run. */
  #inCore: object | null = null;

  constructor(private readonly deps: BackupDeps) {}

  #set(patch: Partial<DataWorkState>): void {
    this.deps.state.update((s) => ({ ...s, ...patch }));
  }

  /** A progress event from the core, shown while a backup runs. */
  progress(payload: unknown): void {
    const progress = asBackupProgress(payload);
    if (progress && this.deps.state.get().backupRunning) this.#set({ progress });
  }

  folderChanged(): void {
    this.#folderEpoch += 1;
    this.#shownProblem = null;
  }

  async filesToBackUp(settings: BackupSettings): Promise<string[]> {
    const folders = settings.backupSelection.length === 0 ? new Map<string, string>() : await findResourceFolders(settings.fileTree, this.deps.managedResourceFolder);
    return backupFiles({
      tree: settings.fileTree, selection: settings.backupSelection, backupFolder: settings.backupFolder,
      includeResourceFiles: settings.backupResourceFiles, folders,
    });
  }

  #reportAccess(folder: string, access: Exclude<FolderAccess, "authorized">, manual: boolean): void {
    console.error("Backup folder is not authorised:", folder, access);
    const key = `${folder}\0${access}`;
    if (!manual && this.#shownProblem === key) return;
    this.#shownProblem = key;
    this.deps.showErrorToast(FOLDER_ACCESS_TEXTS[access]);
  }

  async run(manual: boolean): Promise<void> {
    const start = this.deps.settings();
    const folder = start.backupFolder;
    if (!folder || start.backupSelection.length === 0 || dataWorkBusy(this.deps.state.get()) || !this.deps.mayRun()) return;
    const epoch = this.#folderEpoch;
    const startedAt = this.deps.now();
    this.#set({ backupRunning: true, cancelRequested: false, backupSent: false, progress: null });
    const moved = () => epoch !== this.#folderEpoch;
    try {
      const files = await this.filesToBackUp(start);
      if (files.length === 0) return;
      let access: FolderAccess;
      try {
        access = folderAccess(await this.deps.authorizationStatus(folder));
      } catch (error) {
        console.error("Backup folder verification failed:", error);
        access = "verification_failed";
      }
      if (moved()) return;
      if (access !== "authorized") return this.#reportAccess(folder, access, manual);
      if (this.deps.state.get().cancelRequested) return;
      await this.deps.makeDocumentsDurable();
      if (moved() || this.deps.state.get().cancelRequested) return;
      this.#set({ backupSent: true });
      const sent = {};
      this.#inCore = sent;
      try {
        await this.deps.createBackup(files, backupArchivePath(folder, startedAt));
      } finally {
        if (this.#inCore === sent) this.#inCore = null;
      }
      this.deps.setLastBackupTime(startedAt.toISOString());
    } catch (error) {
      const code = errorCode(error);
      const path = errorPath(error);
      if (code === "cancelled") return;
      if (code === "access_denied" && path !== undefined && isSameOrUnder(path, folder)) {
        console.error("Backup folder access was lost before publication:", error);
        return this.#reportAccess(folder, "reauthorization_required", manual);
      }
      console.error("Backup failed:", error);
      this.deps.showErrorToast("Backup failed. No completed backup was published.");
    } finally {
      this.#set({ backupRunning: false, cancelRequested: false, backupSent: false, progress: null });
    }
  }

  async cancel(): Promise<void> {
    const state = this.deps.state.get();
    if (!state.backupRunning || state.cancelRequested) return;
    this.#set({ cancelRequested: true });
    if (!state.backupSent && !this.deps.state.get().backupSent) return;
    try {
      // The core answers false until the backup it was sent has begun (and
      // once it publishes): asked again while that run waits, a cancel is
      // never lost, and never reaches a later run.
      const sent = this.#inCore;
      while ((await this.deps.cancelBackup()) === false && sent !== null && this.#inCore === sent) await this.deps.wait(CANCEL_RETRY_MS);
    } catch (error) {
      console.error("Cancelling the backup failed:", error);
      this.#set({ cancelRequested: false });
      this.deps.showErrorToast("Velmar couldn't cancel the backup. It will continue safely.");
    }
  }

  /** One schedule check: a backup runs when due and, after the first, only when a selected file changed. */
  async checkSchedule(): Promise<void> {
    const settings = this.deps.settings();
    const schedule = asBackupSchedule(settings.backupSchedule);
    if (!schedule.enabled || !settings.backupFolder || settings.backupSelection.length === 0) return;
    if (settings.lastBackupTime === null) return this.run(false);
    if (!scheduleDue(schedule, settings.lastBackupTime, this.deps.now().getTime())) return;
    try {
      const files = await this.filesToBackUp(settings);
      if (files.length === 0) return;
      const changed = await this.deps.filesModifiedSince(files, Math.floor(Date.parse(settings.lastBackupTime) / 1000));
      if (changed === true) await this.run(false);
    } catch (error) {
      console.error("Scheduled backup check failed:", error);
    }
  }

  /**
   * While the schedule is armed (enabled, with a folder and a selection) it checks at once and
   * then every hour, so switching it on backs up now rather than an hour later. `watch` tells of
   * settings changes; the returned function stops both.
   */
  startSchedule(every: (ms: number, run: () => void) => () => void, watch: (changed: () => void) => () => void): () => void {
    let stopTimer: (() => void) | null = null;
    const sync = () => {
      const settings = this.deps.settings();
      const armed = asBackupSchedule(settings.backupSchedule).enabled && settings.backupFolder !== null && settings.backupSelection.length > 0;
      if (armed && stopTimer === null) {
        const check = () => void this.checkSchedule();
        check();
        stopTimer = every(SCHEDULE_CHECK_MS, check);
      } else if (!armed && stopTimer !== null) {
        stopTimer();
        stopTimer = null;
      }
    };
    sync();
    const unwatch = watch(sync);
    return () => {
      unwatch();
      stopTimer?.();
      stopTimer = null;
    };
  }
}
