// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  AppStatePersistence, NOT_INITIALIZED, NOT_LOADED, READ_ONLY, SAVE_FAILED_TOAST, SaveScheduler, saveDelayFor,
} from "../../src/app/appStatePersistence";
import { applyLoadedState, libraryIsEmpty, loadedViewState } from "../../src/app/applyLoadedState";
import { buildAppStateRecord, frameDefaults } from "../../src/app/frameSettings";
import { decodeAppState, encodeAppState, KEY_REPAIRS } from "../../src/model/appState";

type Settings = Record<string, unknown>;

function setup(options: { empty?: boolean; write?: () => Promise<void>; waits?: string; encode?: typeof encodeAppState; settings?: () => Settings } = {}) {
  const toasts: string[] = [];
  const written: string[] = [];
  const persistence = new AppStatePersistence({
    queue: {
      queuedWrite: async (_path, text) => {
        await options.write?.();
        written.push(text);
        return { revision: `revision ${written.length}` };
      },
    },
    buildRecord: (activeFile, tab) =>
      buildAppStateRecord({ ...frameDefaults(), fileTree: options.empty ? [] : [{ name: "a.md", path: "/w/a.md", type: "file" }], ...options.settings?.() }, activeFile, tab),
    libraryIsEmpty: () => options.empty === true,
    savingWaits: () => options.waits ?? null,
    showErrorToast: (text) => toasts.push(text),
    ...(options.encode ? { encode: options.encode } : {}),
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

  it("refuses, even forced and without a toast, while a saved place waits for its grant check", async () => {
    const t = setup({ waits: "No access to “w”." });
    await expect(t.persistence.save(null, "notes", true)).rejects.toThrow("No access to “w”.");
    expect(t.written).toEqual([]);
    expect(t.toasts).toEqual([]);
  });

  it("keeps what the last save wrote with the revision the write answered, and nothing once a save fails", async () => {
    let refuse = false;
    const t = setup({ write: async () => { if (refuse) throw new Error("disk full"); } });
    await t.persistence.save(null, "notes");
    await t.persistence.save(null, "tasks");
    expect(t.persistence.lastWritten).toEqual({ text: t.written[1], revision: "revision 2" });
    refuse = true;
    await expect(t.persistence.save(null, "notes")).rejects.toThrow("disk full");
    expect(t.persistence.lastWritten).toBeNull();
  });

  it("hands the text to the caller once its write is asked for, before the write answers", async () => {
    let answer!: () => void;
    const t = setup({ write: () => new Promise<void>((resolve) => (answer = resolve)) });
    const handed: string[] = [];
    const saving = t.persistence.save(null, "notes", true, (text) => handed.push(text));
    expect(handed).toHaveLength(1);
    expect(t.written).toEqual([]);
    answer();
    await saving;
    expect(handed).toEqual(t.written);
    expect(t.persistence.lastWritten?.text).toBe(handed[0]);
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

  it("encodes every save of the page with one memo cache, so unchanged values are not checked again", async () => {
    const caches: unknown[] = [];
    const t = setup({
      encode: (record, previous, cache) => {
        caches.push(cache);
        return encodeAppState(record, previous, cache);
      },
    });
    await t.persistence.save(null, "notes");
    await t.persistence.save(null, "notes");
    expect(caches[0]).toBeDefined();
    expect(caches[1]).toBe(caches[0]);
    expect(t.written[1]).toBe(t.written[0]);
  });

  it("encodes ahead of the first save without writing: that save prints its tree no more and writes what a cold save writes", async () => {
    const cold = setup();
    await cold.persistence.save(null, "notes");
    const t = setup();
    t.persistence.warm(null, "notes");
    expect(t.written).toEqual([]);
    expect(t.persistence.envelope).toBeNull();
    const printed = vi.spyOn(JSON, "stringify");
    await t.persistence.save(null, "notes");
    const treesPrinted = printed.mock.calls.filter(([value]) => Array.isArray(value) && value[0]?.path === "/w/a.md").length;
    printed.mockRestore();
    expect(treesPrinted).toBe(0);
    expect(t.written).toEqual(cold.written);
  });

  // What the state holds once the encode ahead has run: the first save must write it, not what was encoded ahead.
  it.each<[string, Settings]>([
    ["another setting", { themeMode: "dark" }],
    ["a tree read again with a renamed note", { fileTree: [{ name: "b.md", path: "/w/b.md", type: "file" }] }],
    ["a tree read again with a note added", { fileTree: [{ name: "a.md", path: "/w/a.md", type: "file" }, { name: "c.md", path: "/w/c.md", type: "file" }] }],
    ["nothing else, only another document and tab", {}],
  ])("writes what changed after the encode ahead: %s", async (_name, changed) => {
    const cold = setup({ settings: () => changed });
    await cold.persistence.save("/w/a.md", "tasks");
    let settings: Settings = {};
    const t = setup({ settings: () => settings });
    t.persistence.warm(null, "notes");
    settings = changed;
    await t.persistence.save("/w/a.md", "tasks");
    expect(t.written).toEqual(cold.written);
  });

  it.each([
    ["not loaded", (p: AppStatePersistence) => (p.loaded = false)],
    ["paused", (p: AppStatePersistence) => p.pause()],
    ["already saved", (p: AppStatePersistence) => p.save(null, "notes")],
  ])("encodes nothing ahead when %s", async (_name, prepare) => {
    let encodes = 0;
    const t = setup({ encode: (...args) => (encodes++, encodeAppState(...args)) });
    await prepare(t.persistence);
    const before = encodes;
    t.persistence.warm(null, "notes");
    expect(encodes).toBe(before);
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

describe("save delay of every key the schema knows", () => {
  // Where the user is looking waits longer than what they keep; the drop choice saves at once.
  const VIEW = [
    "activeFile", "rightPanelTab", "appMode", "communityChatLayout", "leftPanelTab", "sidebarTabKey", "rightTabOrder", "areaOrder", "leftSidebarWidth",
    "rightPanelWidth", "browserSplit", "browserSplitRatio", "showLeftSidebar", "showRightPanel", "rightPanelTabbed", "rightPanelOneColumn",
    "rightPanelCondensed", "oneColumnFiles", "tableColumnWidths", "pinnedFilesAtTop", "fileManagerFilters",
  ];
  const expected = (key: string) => (key === "resourceDropDefault" ? 0 : VIEW.includes(key) ? 900 : 500);

  it("names only real keys", () => {
    expect(VIEW.filter((key) => !(key in KEY_REPAIRS))).toEqual([]);
  });

  it.each(Object.keys(KEY_REPAIRS).map((key) => [key, expected(key)]))("%s saves after %i ms", (key, delay) => {
    expect(saveDelayFor(key)).toBe(delay);
  });
});

describe("the record written", () => {
  it.each([
    ["legacy list while not migrated", { favoriteFiles: ["/w/a.md"] }, ["/w/a.md"], undefined],
    ["the All projects scope once migrated", { favoriteFiles: ["/w/stale.md"], favoritesByScope: { __all__: ["/w/b.md"], p1: ["/w/c.md"] } }, ["/w/b.md"], { __all__: ["/w/b.md"], p1: ["/w/c.md"] }],
    ["empty when the All projects scope has none", { favoriteFiles: ["/w/stale.md"], favoritesByScope: { p1: ["/w/c.md"] } }, [], { p1: ["/w/c.md"] }],
  ])("favourites: %s", (_name, favourites, flat, byScope) => {
    const record = buildAppStateRecord({ ...frameDefaults(), ...favourites }, null, "notes");
    expect(record.favoriteFiles).toEqual(flat);
    expect(record.favoritesByScope).toEqual(byScope);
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

  it.each([
    [false, 1],
    [true, 0],
  ])("a save due during a transfer waits for its end (page reloading %s -> %i writes)", (reloading, writes) => {
    const run = vi.fn();
    const scheduler = new SaveScheduler(run);
    scheduler.hold();
    scheduler.schedule(500);
    scheduler.schedule(0);
    vi.advanceTimersByTime(10_000);
    expect(run).not.toHaveBeenCalled();
    scheduler.release(reloading);
    expect(run).toHaveBeenCalledTimes(writes);
    scheduler.release();
    expect(run).toHaveBeenCalledTimes(writes);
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

  const CHAT_LEFT_CLOSED = { communityChatLayout: { placement: "left", open: false } };
  const BACKUP = ["/w/a.md", "/w/b.markdown", "/w/c.mdlock", "/w/photo.png", "/w/Folder"];
  it.each([
    ["chat mode puts the chat in the centre, open", { appMode: "chat", ...CHAT_LEFT_CLOSED }, "communityChatLayout", { placement: "center", open: true }],
    ["another mode keeps the saved placement", { appMode: "planner", ...CHAT_LEFT_CLOSED }, "communityChatLayout", { placement: "left", open: false }],
    ["backup selection without the documents-only flag keeps Markdown", { backupSelection: BACKUP }, "backupSelection", ["/w/a.md", "/w/b.markdown", "/w/c.mdlock"]],
    ["backup selection with the flag is kept", { backupSelection: BACKUP, backupSelectionDocumentsOnly: true }, "backupSelection", BACKUP],
    [
      "planner modules come from the older settings when missing",
      { notepadPosition: "left", notepadPagesEnabled: true, eventsViewMode: "week", eventsSelectedCalendarIds: ["c1", "c1", "c2"] },
      "plannerModules",
      [{ id: "notes", kind: "notes", pagesEnabled: true }, { id: "tracker", kind: "tracker" }, { id: "events", kind: "events", eventsViewMode: "week", eventsCalendarIds: ["c1", "c2"] }],
    ],
    ["saved planner modules are kept", { plannerModules: [{ id: "inbox", kind: "inbox" }], notepadPosition: "left" }, "plannerModules", [{ id: "inbox", kind: "inbox" }]],
  ])("%s", (_rule, loaded, key, expected) => {
    expect(applyLoadedState(defaults, loaded)[key]).toEqual(expected);
  });

  it.each([
    [{ appMode: "planner", startOnToday: true }, { visitedModes: ["planner"], todayOpen: true }],
    [{ appMode: "chat", startOnToday: false }, { visitedModes: ["chat"], todayOpen: false }],
    // Opening on Today is the default.
    [{ appMode: "nowhere" }, { visitedModes: [defaults.appMode], todayOpen: true }],
  ])("the page after loading %j: %j", (loaded, expected) => {
    expect(loadedViewState(applyLoadedState(defaults, loaded))).toEqual(expected);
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
