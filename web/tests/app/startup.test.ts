import { describe, expect, it, vi } from "vitest";
import { decodeAppState } from "../../src/model/appState";
import { NativeClientError } from "../../src/platform/native";
import { beginStartupReads, takeStartupReads, type StartupReads } from "../../src/app/startupReads";
import { MALFORMED_STATE, MIGRATION_BACKUP_FAILED, UNREADABLE_STATE, futureStateText, runStartup, type LoadedState, type StartupFrame } from "../../src/app/startup";

const CONFIG = "/home/u/.config/com.velmar.app";
const STATE = `${CONFIG}/appstate.json`;
const current = JSON.stringify({ schemaVersion: 2, data: { projectLayout: { version: 1, migrationStatus: "pending", projects: [], fileGroups: [], disconnectedGroups: [], activeProjectIds: [] }, activeFile: "/w/Note.md", leftSidebarWidth: 320 } });

function setup(read: () => Promise<{ text: string; revision: string }>, overrides: Partial<StartupFrame> = {}) {
  const calls: string[] = [];
  const toasts: string[] = [];
  let applied: LoadedState | null = null;
  let library: string | null = null;
  const frame: StartupFrame = {
    setAppStatePath: (path) => calls.push(`path ${path}`),
    pauseSaving: () => calls.push("pause"),
    isRepair: () => false,
    enterRepair: () => calls.push("repair"),
    showErrorToast: (text) => toasts.push(text),
    libraryFolderInMemory: () => null,
    applyLoaded: (state, lib) => {
      applied = state;
      library = lib;
      calls.push("apply");
    },
    applyLaunchSelection: () => null,
    markReady: () => calls.push("ready"),
    ensureLibraryFolder: async (path) => void calls.push(`ensure ${path}`),
    startIconCache: async () => undefined,
    useLibraryFolder: (path) => calls.push(`library ${path}`),
    readFileTree: async () => {
      calls.push("read tree");
      return [];
    },
    showFileTree: () => void calls.push("tree"),
    forgetGoneReferences: async () => void calls.push("forget gone"),
    initTracker: async () => void calls.push("tracker"),
    reopenActiveFile: async (path) => void calls.push(`reopen ${path}`),
    setInitialOpenDone: () => calls.push("initial-open"),
    preloadReferencedFiles: async () => void calls.push("preload"),
    showLeftSidebar: () => calls.push("show-sidebar"),
    ...overrides,
  };
  const client = {
    appConfigDir: vi.fn(async () => CONFIG),
    listNativeGrants: vi.fn(async (): Promise<unknown> => ({ schemaVersion: 1, grants: [], defaultHome: "/home/u/Documents/Velmar" })),
    readTextSnapshot: vi.fn(read),
    createTextFileExclusive: vi.fn(async () => ({ revision: "b" })),
    recoverProjectLayoutTransactions: vi.fn(async () => ({})),
    scanProjectLayoutMarkers: vi.fn(async () => ({})),
    adoptProjectLayoutPathsV1: vi.fn(async () => ({})),
    rememberTextRevision: vi.fn(),
  };
  const run = (cancelled = () => false, early: StartupReads | null = null) =>
    runStartup({ client, frame, decode: decodeAppState, isCancelled: cancelled, now: () => new Date("2026-03-04T09:05:03.120Z"), sessionStorage: window.sessionStorage, early });
  return { calls, toasts, client, run, applied: () => applied, library: () => library };
}

const missing = async () => {
  throw new NativeClientError("missing", "gone");
};

// Each saved state the start-up meets: what it applies, the notices it shows, whether saving pauses.
const SAVED_STATES = [
  ["no file", missing, "none", [], false],
  ["current file", async () => ({ text: current, revision: "r1" }), "current", [], false],
  ["newer schema", async () => ({ text: JSON.stringify({ schemaVersion: 3, data: {} }), revision: "r1" }), "future", [futureStateText(3)], true],
  ["malformed", async () => ({ text: "{ nope", revision: "r1" }), "none", [MALFORMED_STATE], true],
  [
    "unreadable",
    async () => {
      throw new NativeClientError("access_denied", "denied");
    },
    "none",
    [UNREADABLE_STATE],
    true,
  ],
] as const;

describe("start-up sequence", () => {
  it.each(SAVED_STATES)("%s", async (_name, read, kind, toasts, paused) => {
    const t = setup(read);
    await t.run();
    expect(t.applied()?.kind).toBe(kind);
    expect(t.toasts).toEqual(toasts);
    expect(t.calls.includes("pause")).toBe(paused);
    expect(t.calls[0]).toBe(`path ${STATE}`);
    expect(t.calls).toContain("ready");
    expect(t.client.createTextFileExclusive).not.toHaveBeenCalled();
  });

  it("keeps an exact pre-migration copy of a version-1 file, or pauses saving when it cannot", async () => {
    const legacy = JSON.stringify({ schemaVersion: 1, data: { activeFile: null } }, null, 1);
    const ok = setup(async () => ({ text: legacy, revision: "r1" }));
    await ok.run();
    expect(ok.client.createTextFileExclusive).toHaveBeenCalledWith(`${STATE}.pre-v1-2026-03-04T09-05-03-120Z.json`, legacy);
    expect(ok.applied()?.kind).toBe("migrated");
    expect(ok.calls).not.toContain("pause");

    const failing = setup(async () => ({ text: legacy, revision: "r1" }));
    failing.client.createTextFileExclusive.mockRejectedValueOnce(new NativeClientError("already_exists", "exists"));
    await failing.run();
    expect(failing.calls).toContain("pause");
    expect(failing.toasts).toEqual([MIGRATION_BACKUP_FAILED]);
  });

  it("runs the steps in order and reopens the saved document", async () => {
    const t = setup(async () => ({ text: current, revision: "r1" }));
    await t.run();
    expect(t.calls).toEqual([
      `path ${STATE}`, "ensure /home/u/Documents/Velmar", "read tree", "apply", "ready", "library /home/u/Documents/Velmar", "tree", "forget gone", "tracker", "reopen /w/Note.md",
      "initial-open", "preload",
    ]);
    expect(t.library()).toBe("/home/u/Documents/Velmar");
  });

  it.each([
    ["opens the document of today's planned Project instead of the saved one", () => "/w/Planned.md", "reopen /w/Planned.md", false],
    ["reopens the saved document when no Project is planned", () => null, "reopen /w/Note.md", false],
    [
      "logs a failure to read today's plan and reopens the saved document",
      () => {
        throw new Error("broken plan");
      },
      "reopen /w/Note.md",
      true,
    ],
  ])("%s", async (_name, applyLaunchSelection, reopened, logged) => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const t = setup(async () => ({ text: current, revision: "r1" }), { applyLaunchSelection });
    await t.run();
    expect(t.calls.filter((call) => call.startsWith("reopen"))).toEqual([reopened]);
    expect(errors.mock.calls.some((call) => call[0] === "Could not resolve today's Planner projects:")).toBe(logged);
    expect(t.calls).not.toContain("pause");
    errors.mockRestore();
  });

  // The default library is the one folder the core allows without a grant; a
  // home without a Documents folder has it directly in the home folder.
  it.each([
    ["the registry's default home", { defaultHome: "/home/u/Velmar" }, "/home/u/Velmar"],
    ["none when the registry cannot answer", null, null],
  ])("starts fresh in %s", async (_name, listing, library) => {
    const t = setup(missing);
    if (listing) t.client.listNativeGrants.mockResolvedValueOnce(listing);
    else t.client.listNativeGrants.mockRejectedValueOnce(new NativeClientError("io_error", "broken"));
    await t.run();
    expect(t.library()).toBe(library);
    expect(t.calls.filter((call) => call.startsWith("ensure") || call.startsWith("library"))).toEqual(library ? [`ensure ${library}`, `library ${library}`] : []);
  });

  it("keeps starting when the saved lists cannot be checked for deleted documents", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const t = setup(async () => ({ text: current, revision: "r1" }), { forgetGoneReferences: async () => Promise.reject(new NativeClientError("io_error", "broken")) });
    await t.run();
    expect(error).toHaveBeenCalledWith("Couldn't check the saved lists for deleted documents:", expect.anything());
    expect(t.calls).not.toContain("pause");
    expect(t.calls).toContain("preload");
  });

  it("keeps starting when the library folder cannot be made", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const t = setup(missing, { ensureLibraryFolder: async () => Promise.reject(new NativeClientError("access_denied", "denied")) });
    await t.run();
    expect(error).toHaveBeenCalledWith("Couldn't create the library folder:", expect.anything());
    expect(t.calls).not.toContain("pause");
    expect(t.calls).toContain("initial-open");
  });

  it("stops without side effects once the frame is gone", async () => {
    let cancelled = false;
    const t = setup(async () => {
      cancelled = true;
      return { text: current, revision: "r1" };
    });
    await t.run(() => cancelled);
    expect(t.calls).toEqual([`path ${STATE}`]);
  });

  it("reads the tree while the saved state is applied, and never shows it in repair", async () => {
    let finishRead = (_tree: null) => {};
    const t = setup(async () => ({ text: current, revision: "r1" }), {
      readFileTree: () => new Promise((resolve) => (finishRead = resolve)),
      isRepair: () => true,
    });
    const running = t.run();
    await vi.waitFor(() => expect(t.calls).toContain("ready"));
    finishRead(null);
    await running;
    expect(t.calls).not.toContain("tree");
    expect(t.calls).not.toContain("forget gone");
    expect(t.calls.some((call) => call.startsWith("ensure"))).toBe(false);
  });

  it("leaves a usable interface with saving paused when a step throws", async () => {
    const t = setup(async () => ({ text: current, revision: "r1" }), {
      readFileTree: async () => {
        throw new Error("boom");
      },
    });
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    await t.run();
    expect(t.calls.slice(-3)).toEqual(["pause", "show-sidebar", "initial-open"]);
    expect(t.calls.filter((c) => c === "ready")).toHaveLength(1);
  });
});

describe("reads begun by the page's entry", () => {
  const entryClient = (read: () => Promise<{ text: string; revision: string }>) => ({ appConfigDir: vi.fn(async () => `${CONFIG}/`), readTextSnapshot: vi.fn(read) });

  it.each(SAVED_STATES)("%s: met as if the start-up had read it", async (_name, read, kind, toasts, paused) => {
    const entry = entryClient(read);
    beginStartupReads(entry);
    const t = setup(async () => {
      throw new Error("read twice");
    });
    await t.run(() => false, takeStartupReads(entry));
    expect(entry.readTextSnapshot.mock.calls).toEqual([[STATE]]);
    expect(t.client.appConfigDir).not.toHaveBeenCalled();
    expect(t.client.readTextSnapshot).not.toHaveBeenCalled();
    expect(t.applied()?.kind).toBe(kind);
    expect(t.toasts).toEqual(toasts);
    expect(t.calls.includes("pause")).toBe(paused);
    expect(t.calls[0]).toBe(`path ${STATE}`);
  });

  it("are taken once, and only by a start-up with the client that asked", async () => {
    const entry = entryClient(async () => ({ text: current, revision: "r1" }));
    beginStartupReads(entry);
    expect(takeStartupReads({ appConfigDir: entry.appConfigDir, readTextSnapshot: entry.readTextSnapshot })).toBeNull();
    const reads = takeStartupReads(entry);
    expect(await reads?.state).toEqual({ text: current, revision: "r1" });
    // The frame mounted again reads afresh: the state may have been saved since.
    expect(takeStartupReads(entry)).toBeNull();
  });

  it("a config folder that cannot be found leaves a usable interface", async () => {
    const entry = { appConfigDir: vi.fn(async () => Promise.reject(new NativeClientError("unsupported", "no config folder"))), readTextSnapshot: vi.fn() };
    beginStartupReads(entry);
    const t = setup(async () => ({ text: current, revision: "r1" }));
    await t.run(() => false, takeStartupReads(entry));
    expect(entry.readTextSnapshot).not.toHaveBeenCalled();
    expect(t.calls).toEqual(expect.arrayContaining(["pause", "apply", "ready", "show-sidebar", "initial-open"]));
  });
});
