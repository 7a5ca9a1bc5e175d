// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import type { FileTreeNode } from "../../../src/model/appState";
import {
  BackupRunner, dataWorkName, IDLE_DATA_WORK, runTransferImport, toolbarBackupStatus, type BackupDeps, type BackupSettings, type DataWorkState, type ImportDeps,
} from "../../../src/app/dataWork";
import { IMPORT_UNCONFIRMED } from "../../../src/app/dataWork/transferImport";
import { createStateCell } from "../../../src/stores/activation";

const tree: FileTreeNode[] = [{ type: "folder", path: "/L", name: "L", children: [{ type: "file", path: "/L/A.md", name: "A.md" }] }];
const REVOKED = "Backup folder access needs to be restored. Open Settings → Data and select the folder again.";

function runner(settings: Partial<BackupSettings> = {}, patch: Partial<BackupDeps> = {}) {
  const state = createStateCell(IDLE_DATA_WORK);
  const toasts: string[] = [];
  const deps: BackupDeps = {
    state,
    settings: () => ({ backupFolder: "/B", backupSelection: ["/L/A.md"], backupResourceFiles: false, backupSchedule: { enabled: true, frequency: "daily" }, lastBackupTime: null, fileTree: tree, ...settings }),
    setLastBackupTime: vi.fn(),
    mayRun: () => true,
    makeDocumentsDurable: vi.fn(async () => undefined),
    authorizationStatus: vi.fn(async () => ({ authorized: true, requiresReauthorization: false })),
    managedResourceFolder: async () => false,
    createBackup: vi.fn(async () => ({})),
    cancelBackup: vi.fn(async () => true),
    filesModifiedSince: vi.fn(async () => true),
    showErrorToast: (text) => toasts.push(text),
    now: () => new Date("2026-03-10T12:00:00Z"),
    wait: async () => undefined,
    ...patch,
  };
  return { backup: new BackupRunner(deps), deps, state, toasts };
}

describe("the backup run", () => {
  it("backs up the plan's files into a dated archive and records the start time", async () => {
    const { backup, deps, state } = runner();
    await backup.run(true);
    expect(deps.createBackup).toHaveBeenCalledWith(["/L/A.md"], expect.stringMatching(/^\/B\/Velmar Backup \d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.zip$/));
    expect(deps.setLastBackupTime).toHaveBeenCalledWith("2026-03-10T12:00:00.000Z");
    expect(state.get()).toEqual(IDLE_DATA_WORK);
  });

  it("shows a revoked folder every time for manual runs and once for scheduled ones", async () => {
    const revoked = { authorizationStatus: async () => ({ authorized: false, requiresReauthorization: true }) };
    const manual = runner({}, revoked);
    await manual.backup.run(true);
    await manual.backup.run(true);
    expect(manual.toasts).toEqual([REVOKED, REVOKED]);
    const scheduled = runner({}, revoked);
    await scheduled.backup.run(false);
    await scheduled.backup.run(false);
    expect(scheduled.toasts).toEqual([REVOKED]);
    expect(scheduled.deps.createBackup).not.toHaveBeenCalled();
  });

  it("cancelled before the native backup was sent, it ends without asking the core", async () => {
    let release!: () => void;
    const { backup, deps, state } = runner({}, { makeDocumentsDurable: () => new Promise<void>((r) => (release = r)) });
    const run = backup.run(true);
    await vi.waitFor(() => expect(release).toBeTypeOf("function"));
    await backup.cancel();
    expect(state.get().cancelRequested).toBe(true);
    release();
    await run;
    expect(deps.cancelBackup).not.toHaveBeenCalled();
    expect(deps.createBackup).not.toHaveBeenCalled();
  });

  it("a cancel that reaches the core before the sent backup has begun there is asked again until it takes", async () => {
    let finish!: (outcome: "published" | "cancelled") => void;
    // The core knows no backup yet for its first two answers.
    const answers = [false, false, true];
    const { backup, deps } = runner({}, {
      createBackup: vi.fn(
        () => new Promise((resolve, reject) => (finish = (outcome) => (outcome === "published" ? resolve({}) : reject(Object.assign(new Error("stop"), { code: "cancelled" }))))),
      ),
      cancelBackup: vi.fn(async () => {
        const taken = answers.shift() ?? false;
        if (taken) finish("cancelled");
        return taken;
      }),
    });
    const run = backup.run(true);
    await vi.waitFor(() => expect(deps.createBackup).toHaveBeenCalled());
    await backup.cancel();
    // A backup the cancel never reached runs on to its end.
    finish("published");
    await run;
    expect(deps.cancelBackup).toHaveBeenCalledTimes(3);
    expect(deps.setLastBackupTime).not.toHaveBeenCalled();
  });

  it("a cancelled native backup is silent; another failure says no backup was published", async () => {
    const cancelled = runner({}, { createBackup: async () => Promise.reject(Object.assign(new Error("stop"), { code: "cancelled" })) });
    await cancelled.backup.run(true);
    expect(cancelled.toasts).toEqual([]);
    const failed = runner({}, { createBackup: async () => Promise.reject(Object.assign(new Error("disk"), { code: "io_error" })) });
    await failed.backup.run(true);
    expect(failed.toasts).toEqual(["Backup failed. No completed backup was published."]);
  });

  it.each([
    [23, false, false],
    [24, false, false],
    [24, true, true],
  ])("a daily schedule %i hours on, with changes %s, runs: %s", async (hours, changed, runs) => {
    const last = new Date(Date.parse("2026-03-10T12:00:00Z") - hours * 3_600_000).toISOString();
    const { backup, deps } = runner({ lastBackupTime: last }, { filesModifiedSince: vi.fn(async () => changed) });
    await backup.checkSchedule();
    expect(vi.mocked(deps.createBackup).mock.calls.length > 0).toBe(runs);
  });

  it("checks at once whenever the schedule becomes armed, and stops its timer when it is no longer", async () => {
    let settings: Partial<BackupSettings> = { backupSchedule: { enabled: false, frequency: "daily" } };
    const { backup, deps } = runner({}, {});
    const base = deps.settings;
    deps.settings = () => ({ ...base(), ...settings });
    const changed = new Set<() => void>();
    const timers: { run: () => void; stopped: boolean }[] = [];
    const stop = backup.startSchedule(
      (_ms, run) => {
        const timer = { run, stopped: false };
        timers.push(timer);
        return () => (timer.stopped = true);
      },
      (listener) => (changed.add(listener), () => changed.delete(listener)),
    );
    const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
    const change = async (patch: Partial<BackupSettings>) => {
      settings = { ...settings, ...patch };
      for (const listener of changed) listener();
      await settle();
    };
    await settle();
    expect(timers).toEqual([]);
    // Switched on with no backup yet: one runs at once, not an hour later.
    await change({ backupSchedule: { enabled: true, frequency: "daily" } });
    expect(deps.createBackup).toHaveBeenCalledTimes(1);
    expect(timers.map((t) => t.stopped)).toEqual([false]);
    await change({ lastBackupTime: "2026-03-10T11:00:00Z" });
    expect(timers.length).toBe(1);
    await change({ backupSelection: [] });
    expect(timers.map((t) => t.stopped)).toEqual([true]);
    stop();
    expect(changed.size).toBe(0);
  });
});

describe("the transfer import", () => {
  function importDeps(patch: Partial<ImportDeps> = {}) {
    const statuses: string[] = [];
    const deps: ImportDeps = {
      setKind: vi.fn(),
      setStatus: (text) => statuses.push(text),
      pickArchive: async () => "/a.velmar",
      inspect: async () => ({ archiveRevision: "r", appStateLayoutText: "{}", suggestedFolderName: "x" }),
      releaseInspection: vi.fn(async () => undefined),
      confirm: async () => false,
      pickParent: async () => "/p",
      makeEverythingDurable: vi.fn(async () => undefined),
      pauseSaving: () => () => undefined,
      apply: vi.fn(async () => ({})),
      reload: vi.fn(),
      keepReloadNotice: vi.fn(),
      showErrorToast: vi.fn(),
      ...patch,
    };
    return { deps, statuses };
  }

  // An archive that passes every check up to the core's switch.
  const soundArchive = { archiveRevision: "r", appStateLayoutText: "{}", suggestedFolderName: "Imported", documentCount: 1, placeholderCount: 0, reconnectingCount: 0 };
  const receipt = { destinationRoot: "/p/Imported", appStateRecoveryPath: null, documentCount: 1, ghostCount: 0, importedAt: "2026-01-02T00:00:00Z", restartRequired: true };

  function switching(answer: () => Promise<unknown>) {
    const resume = vi.fn();
    const made = importDeps({ inspect: async () => soundArchive, confirm: async () => true, pauseSaving: () => resume, apply: vi.fn(answer) });
    return { ...made, resume };
  }

  it("a sound answer of the switch reloads the page without resuming saves", async () => {
    const { deps, statuses, resume } = switching(async () => receipt);
    expect(await runTransferImport(deps)).toBe(true);
    // The core moves the archive's app state itself: the page sends none.
    expect(deps.apply).toHaveBeenCalledWith({ archivePath: "/a.velmar", expectedArchiveRevision: "r", destinationParent: "/p" });
    expect(statuses.at(-1)).toBe("Import complete. Reloading Velmar...");
    expect([resume.mock.calls.length, vi.mocked(deps.reload).mock.calls.length, vi.mocked(deps.keepReloadNotice).mock.calls.length]).toEqual([0, 1, 0]);
  });

  it.each<[string, unknown]>([
    ["no answer", null],
    ["a text", "ok"],
    ["an empty object", {}],
    ["no restart asked", { ...receipt, restartRequired: false }],
    ["a count that is no whole number", { ...receipt, documentCount: 1.5 }],
    ["an empty recovery path", { ...receipt, appStateRecoveryPath: "" }],
  ])("an answer of the switch with %s is no success: saves stay paused and the page reads the disk again, saying so", async (_name, answer) => {
    const { deps, resume } = switching(async () => answer);
    expect(await runTransferImport(deps)).toBe(true);
    expect(resume).not.toHaveBeenCalled();
    expect(deps.keepReloadNotice).toHaveBeenCalledWith(IMPORT_UNCONFIRMED);
    expect(deps.reload).toHaveBeenCalledTimes(1);
    expect(deps.showErrorToast).not.toHaveBeenCalled();
  });

  it("a switch the core refused resumes saving and says so, without reloading", async () => {
    const { deps, statuses, resume } = switching(async () => Promise.reject(new Error("The archive changed")));
    expect(await runTransferImport(deps)).toBe(false);
    expect(resume).toHaveBeenCalledTimes(1);
    expect(statuses.at(-1)).toBe("Import failed: The archive changed");
    expect(deps.showErrorToast).toHaveBeenCalledWith("Import couldn't complete. Check the status details; recovery information may be available.");
    expect(deps.reload).not.toHaveBeenCalled();
  });

  it.each<[string, unknown, string]>([
    ["an answer without its counts", { archiveRevision: "r", appStateLayoutText: "{}", suggestedFolderName: "x" }, "Inspection answer needs whole document and placeholder counts"],
    ["a folder name that is not one path component", { ...soundArchive, suggestedFolderName: "../up" }, "Suggested folder name must be one safe path component"],
    ["an app state of a newer version", { ...soundArchive, appStateLayoutText: JSON.stringify({ schemaVersion: 99, data: {} }) }, "The transfer contains an unsupported app-state version."],
    ["an app state that is no JSON", { ...soundArchive, appStateLayoutText: "{" }, "The transfer contains an unsupported app-state version."],
    ["a current app state without its layout", { ...soundArchive, appStateLayoutText: JSON.stringify({ schemaVersion: 2, data: {} }) }, "The transfer contains an unsupported app-state version."],
  ])("an inspection with %s changes nothing, asks nothing and says so", async (_name, answer, message) => {
    const confirm = vi.fn(async () => true);
    const { deps, statuses } = importDeps({ inspect: async () => answer, confirm });
    expect(await runTransferImport(deps)).toBe(false);
    expect(statuses.at(-1)).toBe(`Import failed: ${message}`);
    expect(deps.showErrorToast).toHaveBeenCalledWith("Couldn't import that Velmar archive. Nothing was changed.");
    expect(confirm).not.toHaveBeenCalled();
    expect(deps.apply).not.toHaveBeenCalled();
  });

  // The core keeps a copy as large as the archive from the inspection on;
  // a flow that never asks it to apply must let that copy go.
  it.each<[string, Partial<ImportDeps>, boolean]>([
    ["the question declined", { inspect: async () => soundArchive, confirm: async () => false }, true],
    ["the parent pick cancelled", { inspect: async () => soundArchive, confirm: async () => true, pickParent: async () => null }, true],
    ["the page's own check refusing the archive", {}, true],
    ["the inspection failing", { inspect: async () => Promise.reject(new Error("Not a transfer archive")) }, true],
    ["saving failing before the switch", { inspect: async () => soundArchive, confirm: async () => true, makeEverythingDurable: async () => Promise.reject(new Error("Disk full")) }, true],
    ["the archive pick cancelled", { pickArchive: async () => null }, false],
    ["the switch asked for", { inspect: async () => soundArchive, confirm: async () => true, apply: async () => receipt }, false],
    ["the switch refused", { inspect: async () => soundArchive, confirm: async () => true, apply: async () => Promise.reject(new Error("The archive changed")) }, false],
  ])("an import ending with %s lets the core's copy of the archive go only when it was never applied", async (_name, patch, released) => {
    const { deps } = importDeps(patch);
    await runTransferImport(deps);
    expect(deps.releaseInspection).toHaveBeenCalledTimes(released ? 1 : 0);
  });

  it("a release the core refuses is logged, not thrown", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { deps, statuses } = importDeps({ releaseInspection: vi.fn(async () => Promise.reject(new Error("gone"))) });
    expect(await runTransferImport(deps)).toBe(false);
    await vi.waitFor(() => expect(logged).toHaveBeenCalledWith("Couldn't release the inspected transfer archive:", expect.any(Error)), { timeout: 2000 });
    expect(statuses.at(-1)).toMatch(/^Import failed: /);
    logged.mockRestore();
  });

  it("a cancelled picker leaves “Import cancelled. Nothing was changed.”", async () => {
    const { deps, statuses } = importDeps({ pickArchive: async () => null });
    await runTransferImport(deps);
    expect(statuses.at(-1)).toBe("Import cancelled. Nothing was changed.");
  });
});

describe("what the rest of the page sees of running data work", () => {
  const archiving = { stage: "archiving" as const, filesCompleted: 3, filesTotal: 10, bytesCompleted: 512, bytesTotal: 2048 };
  it.each<[string, Partial<DataWorkState>, ReturnType<typeof toolbarBackupStatus>, string | null]>([
    ["idle", {}, null, null],
    ["a backup before its first progress", { backupRunning: true }, { percent: null, cancelling: false }, "the backup"],
    ["a backup creating its archive", { backupRunning: true, progress: archiving }, { percent: 25, cancelling: false, label: "Creating archive", detail: "512 B of 2.0 KB" }, "the backup"],
    ["a backup being cancelled", { backupRunning: true, cancelRequested: true }, { percent: null, cancelling: true }, "the backup"],
    ["an export", { transfer: "exporting" }, null, "the export"],
    ["an archive being inspected", { transfer: "inspecting" }, null, "the import"],
  ])("%s", (_name, patch, toolbar, name) => {
    const state = { ...IDLE_DATA_WORK, ...patch };
    expect(toolbarBackupStatus(state)).toEqual(toolbar);
    expect(dataWorkName(state)).toBe(name);
  });
});
