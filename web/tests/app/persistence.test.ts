import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppStatePersistence, NOT_INITIALIZED, NOT_LOADED, READ_ONLY, SAVE_FAILED_TOAST, SaveScheduler } from "../../src/app/appStatePersistence";
import { applyLoadedState, libraryIsEmpty } from "../../src/app/applyLoadedState";
import { buildAppStateRecord, frameDefaults } from "../../src/app/frameSettings";
import { decodeAppState } from "../../src/model/appState";

function setup(options: { empty?: boolean; write?: () => Promise<void> } = {}) {
  const toasts: string[] = [];
  const written: string[] = [];
  const persistence = new AppStatePersistence({
    queue: {
      queuedWrite: async (_path, text) => {
        await options.write?.();
        written.push(text);
      },
    },
    buildRecord: (activeFile, tab) => buildAppStateRecord({ ...frameDefaults(), fileTree: options.empty ? [] : [{ name: "a.md", path: "/w/a.md", type: "file" }] }, activeFile, tab),
    libraryIsEmpty: () => options.empty === true,
    showErrorToast: (text) => toasts.push(text),
  });
  persistence.path = "/c/appstate.json";
  persistence.loaded = true;
  return { persistence, toasts, written };
}

describe("saving app state", () => {
  beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => undefined));

  it.each([
    ["no destination", (p: AppStatePersistence) => (p.path = null), NOT_INITIALIZED],
    ["not loaded", (p: AppStatePersistence) => (p.loaded = false), NOT_LOADED],
    ["paused", (p: AppStatePersistence) => p.pause(), READ_ONLY],
  ])("refuses when %s", async (_name, prepare, message) => {
    const t = setup();
    prepare(t.persistence);
    await expect(t.persistence.save(null, "notes")).rejects.toThrow(message);
    expect(t.written).toEqual([]);
  });

  it("writes a record that loads back as current with the caller's document and tab", async () => {
    const t = setup();
    await t.persistence.save("/w/a.md", "tasks");
    const decoded = decodeAppState(t.written[0]);
    expect(decoded.kind).toBe("current");
    expect(decoded.kind === "current" && [decoded.data.activeFile, decoded.data.rightPanelTab, decoded.data.backupSelectionDocumentsOnly]).toEqual(["/w/a.md", "tasks", true]);
    expect(t.persistence.envelope?.schemaVersion).toBe(2);
  });

  it.each([
    [false, false, 0],
    [true, false, 1],
    [false, true, 1],
  ])("empty library: forced %s, already empty %s -> %i writes", async (force, wasEmpty, writes) => {
    const t = setup({ empty: true });
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    t.persistence.libraryWasEmpty = wasEmpty;
    await t.persistence.save(null, "notes", force);
    expect(t.written).toHaveLength(writes);
  });

  it("shows the toast once and passes a failed write on; an encoder refusal pauses saving", async () => {
    const t = setup({ write: () => Promise.reject(new Error("disk full")) });
    await expect(t.persistence.save(null, "notes")).rejects.toThrow("disk full");
    expect(t.toasts).toEqual([SAVE_FAILED_TOAST]);
    expect(t.persistence.writeBlocked).toBe(false);

    const refused = setup();
    refused.persistence.envelope = { schemaVersion: 9 } as never;
    await expect(refused.persistence.save(null, "notes")).rejects.toThrow("invalid previous envelope");
    expect(refused.persistence.writeBlocked).toBe(true);
  });
});

describe("automatic save timer", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("a new change replaces the pending timer", () => {
    const run = vi.fn();
    const scheduler = new SaveScheduler(run);
    scheduler.schedule(900);
    vi.advanceTimersByTime(800);
    scheduler.schedule(500);
    vi.advanceTimersByTime(499);
    expect(run).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(run).toHaveBeenCalledTimes(1);
  });
});

describe("applying a loaded record", () => {
  const defaults = frameDefaults();
  it.each([
    ["leftSidebarWidth", 150, 250],
    ["leftSidebarWidth", 320, 320],
    ["leftSidebarWidth", 900, 500],
    ["rightPanelWidth", 200, defaults.rightPanelWidth],
    ["rightPanelTab", "chat", "notes"],
    ["appMode", "nowhere", defaults.appMode],
    ["appMode", "planner", "planner"],
    ["plannerHourStart", 30, 23],
    ["plannerHourEnd", 0, 1],
    ["calendarTimezone", "Mars/Base", defaults.calendarTimezone],
    ["firstDay", "Funday", defaults.firstDay],
    ["socialsDefaultTime", "9:00", defaults.socialsDefaultTime],
    ["socialsSyncMinutes", 2.6, 3],
    ["taskOrder", "random", defaults.taskOrder],
    ["currentFolder", 12, null],
  ])("%s %j -> %j", (key, value, expected) => {
    expect(applyLoadedState(defaults, { [key]: value })[key]).toEqual(expected);
  });

  it("keeps 30 recent files, only text project ids, and expands every Folder without a saved list", () => {
    const applied = applyLoadedState(defaults, {
      recentFiles: Array.from({ length: 40 }, (_, i) => `/w/${i}.md`),
      activeProjectIds: ["p1", 3, null],
      fileGroups: [{ id: "g1" }, { id: "g2" }],
    });
    expect((applied.recentFiles as string[]).length).toBe(30);
    expect(applied.activeProjectIds).toEqual(["p1"]);
    expect(applied.expandedGroups).toEqual(["g1", "g2"]);
    expect(libraryIsEmpty({ fileTree: [], fileGroups: [], projects: [] })).toBe(true);
    expect(libraryIsEmpty({ fileTree: [], fileGroups: [{ id: "g1" }], projects: [] })).toBe(false);
  });
});

describe("documents the saved state refers to", () => {
  it("lists each once, without the open document or locked files", async () => {
    const { referencedFiles } = await import("../../src/app/referencedFiles");
    const data = {
      nextFiles: ["/w/a.md", "relative.md"],
      fileGroups: [{ filePaths: ["/w/a.md", "/w/b.md"] }],
      plannerAssignments: [{ filePaths: ["/w/c.md"], plannerTasks: [{ taskId: "t", filePath: "/w/d.md" }] }],
      boards: [{ columns: [{ filePaths: ["/w/e.md"], taskRefs: [], cardOrder: [{ kind: "file", filePath: "/w/secret.mdlock" }] }] }],
      pinnedNotes: [{ id: "n", filePath: "/w/open.md" }],
      socialsFilePaths: ["/w/f.md"],
      rolloverPlannerFiles: [{ filePath: "/w/g.md", lastRolledDate: "2026-01-01" }],
    };
    expect(referencedFiles(data, "/w/open.md")).toEqual(["/w/a.md", "/w/b.md", "/w/c.md", "/w/d.md", "/w/e.md", "/w/f.md", "/w/g.md"]);
  });
});
