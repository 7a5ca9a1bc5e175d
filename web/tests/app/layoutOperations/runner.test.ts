import { describe, expect, it, vi } from "vitest";
import {
  LayoutRunner, movedNotice, pendingMovedText, RepairNeeded, STATE_CHANGED, unknownOutcomeNotice, WAIT_FOR_RESOURCE_IMPORT, type LayoutFrame, type LayoutOperation,
} from "../../../src/app/layoutOperations/runner";
import { archivedName } from "../../../src/app/layoutOperations/archivedName";
import { LayoutOperations } from "../../../src/app/layoutOperations/operations";
import { basename, parentPath } from "../../../src/platform/paths";
import { RELOAD_NOTICE_KEY } from "../../../src/app/sessionNotices";

/** The tree as the user left it: a folder opened from outside the library, and the renamed Project open. */
const TREE = [
  { name: "A -- Project", path: "/l/A -- Project", type: "folder", expanded: true, children: [{ name: "x.md", path: "/l/A -- Project/x.md", type: "file" }] },
  { name: "Elsewhere", path: "/outside/Elsewhere", type: "folder", expanded: true, children: [] },
];
const STATE = JSON.stringify({ schemaVersion: 2, data: { homeFolder: "/l", fileTree: TREE, projectLayout: { version: 1, migrationStatus: "organized", projects: [], fileGroups: [], disconnectedGroups: [], activeProjectIds: [] } } });

const BODY_REFERENCE = "# doc /l/A -- Project/x.md\n";

function harness(
  scan: object = { rootPath: "/l", rootEntryToken: "t", projects: [{ id: "p", folderPath: "/l/A -- Project", entryToken: "tp" }], groups: [], issues: [] },
  busy: { transfer?: string; publishing?: boolean; drop?: boolean; heldOverflow?: boolean; saved?: { text: string; revision: string }; stateFails?: boolean; flushed?: Promise<void> } = {},
  library: Record<string, string | Error> = { "/l/doc.md": BODY_REFERENCE },
) {
  const storage = new Map<string, string>();
  const calls: string[] = [];
  /** The watch hold's steps, with the reloads among them. */
  const watch: string[] = [];
  let saving = "on";
  const frame: LayoutFrame = {
    client: {
      scanProjectLayoutMarkers: vi.fn(async () => scan),
      readTextSnapshot: vi.fn(async (path: string) => (path === "/c/appstate.json" ? { text: STATE, revision: "r1" } : { text: BODY_REFERENCE, revision: "d1" })),
      readTransferMarkdownSnapshots: vi.fn(async (paths: string[]) => {
        calls.push(`read ${paths.length}`);
        return paths.map((path) => {
          const text = library[path]!;
          return text instanceof Error ? text : { sourcePath: path, text, revision: `rev ${path}` };
        });
      }),
      rememberTextRevision: vi.fn((path: string, revision: string) => calls.push(`remember ${path} ${revision}`)),
      listTransferMarkdownInventory: vi.fn(async () => [...Object.keys(library), "/outside/other.md"]),
    } as unknown as LayoutFrame["client"],
    library: () => "/l",
    appStatePath: () => "/c/appstate.json",
    inRepair: () => false,
    transferBusy: () => busy.transfer ?? null,
    takePublishingLeases: (library) => (busy.publishing ? null : (calls.push(`leases ${library}`), () => void calls.push("leases released"))),
    takeLibraryBarrier: async (library) => (calls.push(`barrier ${library}`), () => void calls.push("barrier released")),
    makeDocumentsDurable: async () => void calls.push("documents durable"),
    makeStateDurable: async (whileWriting) => {
      if (busy.stateFails) throw new Error("Disk full");
      whileWriting?.(STATE);
      await busy.flushed;
      calls.push("state durable");
    },
    savedAppState: () => busy.saved ?? null,
    noteOwnMove: (from, to) => void calls.push(`own ${from} -> ${to}`),
    holdWatchEvents: () => {
      watch.push("hold");
      return {
        release: (moves = []) => (watch.push(["release", ...moves.map((m) => `after ${m.fromPath} -> ${m.toPath}`)].join(" ")), busy.heldOverflow !== true),
        drop: () => void watch.push("drop"),
      };
    },
    resourceDropBusy: () => busy.drop === true,
    pauseSaving: () => {
      saving = "paused";
      return () => void (saving = "on");
    },
    enterRepair: () => void calls.push("repair"),
    showErrorToast: (text) => void calls.push(`toast ${text}`),
    setRunning: (on) => void calls.push(`running ${on}`),
    reload: () => void (calls.push("reload"), watch.push("reload")),
    storage: { getItem: (k: string) => storage.get(k) ?? null, setItem: (k: string, v: string) => void storage.set(k, v), removeItem: (k: string) => void storage.delete(k) } as Storage,
  };
  return { runner: new LayoutRunner(frame), frame, client: frame.client, calls, watch, storage, saving: () => saving };
}

function operation(overrides: Partial<LayoutOperation> = {}): LayoutOperation {
  return {
    label: "renaming the Project",
    repairText: "Project folders need repair before this Project can be renamed.",
    missingText: "This Project marker needs repair before the folder can be renamed.",
    publishingText: "Wait for the current publishing action before renaming this Project.",
    markers: () => [{ kind: "Project", id: "p", savedPath: "/l/A -- Project" }],
    remaps: () => [{ fromPath: "/l/A -- Project", toPath: "/l/B -- Project" }],
    change: (record) => record,
    send: async () => ({ appStateRevision: "r2" }),
    ...overrides,
  } as LayoutOperation;
}

describe("the layout operation runner", () => {
  it("marks each remap as its own move, sends one transaction with the prepared state, remembers the new revision and reloads", async () => {
    const h = harness();
    const send = vi.fn(async (_prepared: unknown) => ({ appStateRevision: "r2" }));
    expect(await h.runner.run(operation({ send }))).toBe(true);
    const prepared = send.mock.calls[0]![0] as any;
    expect(prepared.expectedAppStateRevision).toBe("r1");
    // Opened folders stay open, the renamed one at its new path.
    const tree = JSON.parse(prepared.appStateText).data.fileTree;
    expect(tree.map((node: { path: string; expanded: boolean }) => [node.path, node.expanded])).toEqual([["/l/B -- Project", true], ["/outside/Elsewhere", true]]);
    expect(tree[0].children[0].path).toBe("/l/B -- Project/x.md");
    // The body's reference is counted and left for the notice, never rewritten.
    expect(prepared.documentWrites).toEqual([]);
    expect(prepared.unchangedBodyReferenceCount).toBe(1);
    expect(h.calls).toEqual(["leases /l", "running true", "documents durable", "barrier /l", "state durable", "read 1", "own /l/A -- Project -> /l/B -- Project", "remember /c/appstate.json r2", "reload"]);
  });

  it.each([
    ["a library row renamed in place keeps its row, open, at its new path", "/l/B -- Project", ["/l/B -- Project", "/outside/Elsewhere"]],
    ["a library row moved into another of its folders leaves the roots", "/l/C -- Project/A -- Project", ["/outside/Elsewhere"]],
  ])("%s", async (_, toPath, roots) => {
    const send = vi.fn(async (_prepared: unknown) => ({ appStateRevision: "r2" }));
    expect(await harness().runner.run(operation({ send, remaps: () => [{ fromPath: "/l/A -- Project", toPath }] }))).toBe(true);
    const tree = (send.mock.calls[0]![0] as { nextState: { fileTree: { path: string; expanded?: boolean }[] } }).nextState.fileTree;
    expect(tree.map((node) => node.path)).toEqual(roots);
    expect(tree.every((node) => node.expanded)).toBe(true);
  });

  it("reads the library's documents 500 to a command and rewrites those whose Resources point into the moved folder", async () => {
    const linked = "---\nresources:\n  - id: r1\n    type: file\n    title: X\n    url: /l/A -- Project/x.md\n    createdAt: 2026-03-01T10:00:00.000Z\n---\n# Linked\n";
    const library: Record<string, string> = {};
    for (let i = 0; i < 1201; i++) library[`/l/n${String(i).padStart(4, "0")}.md`] = i === 700 ? linked : `# Note ${i}\n`;
    const h = harness(undefined, {}, library);
    const send = vi.fn(async (_prepared: unknown) => ({ appStateRevision: "r2" }));
    expect(await h.runner.run(operation({ send }))).toBe(true);
    expect(h.calls.filter((c) => c.startsWith("read"))).toEqual(["read 500", "read 500", "read 201"]);
    // The core is asked for only the documents that may hold a moved path.
    expect(h.client.listTransferMarkdownInventory).toHaveBeenCalledWith("/l", ["/l/A -- Project"]);
    const writes = (send.mock.calls[0]![0] as { documentWrites: { path: string; expectedRevision: string; text: string }[] }).documentWrites;
    expect(writes.map((w) => [w.path, w.expectedRevision])).toEqual([["/l/n0700.md", "rev /l/n0700.md"]]);
    expect(writes[0]!.text).toContain("url: /l/B -- Project/x.md");
  });

  it("refuses with a document's failed read and sends nothing", async () => {
    const h = harness(undefined, {}, { "/l/a.md": "# a\n", "/l/b.md": new Error("The path does not exist.") });
    const send = vi.fn();
    expect(await h.runner.run(operation({ send }))).toBe(false);
    expect(send).not.toHaveBeenCalled();
    expect(h.calls).toContain("toast The path does not exist.");
    expect(h.calls.at(-1)).toBe("running false");
  });

  it("prepares from the state its own save just wrote, without reading the file back", async () => {
    const h = harness(undefined, { saved: { text: STATE, revision: "r-saved" } });
    const send = vi.fn(async (_prepared: unknown) => ({ appStateRevision: "r2" }));
    expect(await h.runner.run(operation({ send }))).toBe(true);
    expect((send.mock.calls[0]![0] as { expectedAppStateRevision: string }).expectedAppStateRevision).toBe("r-saved");
    expect(vi.mocked(h.client.readTextSnapshot).mock.calls.map(([path]) => path)).not.toContain("/c/appstate.json");
  });

  it("lists the documents while the saved state is read, and says the state's refusal when both fail", async () => {
    const h = harness(undefined, {}, { "/l/a.md": "# a\n", "/l/b.md": new Error("The path does not exist.") });
    let answer!: (snapshot: { text: string; revision: string }) => void;
    vi.mocked(h.client.readTextSnapshot).mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    const run = h.runner.run(operation());
    await vi.waitUntil(() => answer !== undefined);
    await vi.waitUntil(() => vi.mocked(h.client.listTransferMarkdownInventory).mock.calls.length === 1);
    answer({ text: "{ not the saved state", revision: "r1" });
    expect(await run).toBe(false);
    expect(h.calls.filter((call) => call.startsWith("toast"))).toEqual([`toast ${STATE_CHANGED}`]);
  });

  it("reloads with the notice when a marker moved outside the app, and sends nothing", async () => {
    const h = harness({ rootPath: "/l", rootEntryToken: "t", projects: [{ id: "p", folderPath: "/l/Z -- Project" }], groups: [], issues: [] });
    const send = vi.fn();
    expect(await h.runner.run(operation({ send }))).toBe(false);
    expect(send).not.toHaveBeenCalled();
    expect(h.storage.get(RELOAD_NOTICE_KEY)).toBe(movedNotice("renaming the Project"));
    expect(h.calls.at(-1)).toBe("reload");
  });

  it.each([
    ["a missing marker", { rootPath: "/l", rootEntryToken: "t", projects: [], groups: [], issues: [] }, "This Project marker needs repair before the folder can be renamed."],
    ["a blocking scan issue", { rootPath: "/l", rootEntryToken: "t", projects: [], groups: [], issues: [{ code: "duplicate_identity" }] }, "Project folders need repair before this Project can be renamed."],
  ])("enters repair on %s", async (_, scan, text) => {
    const h = harness(scan);
    const send = vi.fn();
    expect(await h.runner.run(operation({ send }))).toBe(false);
    expect(send).not.toHaveBeenCalled();
    expect(h.calls.slice(-2)).toEqual(["repair", `toast ${text}`]);
    // Repair freezes the page: the running flag stays set.
    expect(h.calls).not.toContain("running false");
  });

  it.each([
    ["a moved marker while Projects wait to be organized", { movedRepair: pendingMovedText("Project") }, { rootPath: "/l", rootEntryToken: "t", projects: [{ id: "p", folderPath: "/l/Z" }], groups: [], issues: [] }, pendingMovedText("Project")],
    ["the operation's own check on disk", {}, undefined, "A marked Folder no longer matches the pending layout."],
  ])("enters repair on %s", async (_, check, scan, text) => {
    const h = harness(scan);
    const send = vi.fn();
    const beforeSend = async () => {
      throw new RepairNeeded("A marked Folder no longer matches the pending layout.");
    };
    const op = operation({ send, markers: () => [{ kind: "Project", id: "p", savedPath: "/l/A -- Project", ...check }], ...(scan ? {} : { beforeSend }) });
    expect(await h.runner.run(op)).toBe(false);
    expect(send).not.toHaveBeenCalled();
    expect(h.calls.slice(-2)).toEqual(["repair", `toast ${text}`]);
    expect(h.storage.size).toBe(0);
  });

  it("a missing marker the operation can explain refuses without repair", async () => {
    const h = harness({ rootPath: "/l", rootEntryToken: "t", projects: [], groups: [], issues: [] });
    const op = operation({ markers: () => [{ kind: "Project", id: "p", savedPath: "/l/A -- Project", missingRefusal: "Organize Projects before moving a file into this Project." }] });
    expect(await h.runner.run(op)).toBe(false);
    expect(h.calls).not.toContain("repair");
    expect(h.calls).toContain("toast Organize Projects before moving a file into this Project.");
    expect(h.runner.running).toBe(false);
  });

  it("a missing marker with its own text enters repair with that text, not the operation's", async () => {
    const h = harness({ rootPath: "/l", rootEntryToken: "t", projects: [], groups: [], issues: [] });
    const op = operation({ markers: () => [{ kind: "Project", id: "p", savedPath: "/l/A -- Project", missingText: "The destination Project folder could not be verified." }] });
    expect(await h.runner.run(op)).toBe(false);
    expect(h.calls.slice(-2)).toEqual(["repair", "toast The destination Project folder could not be verified."]);
  });

  it.each([
    ["an app state that no longer decodes, in the operation's words", { stateChangedText: "Saved app state changed and cannot be organized safely." }, "{", "Saved app state changed and cannot be organized safely."],
    ["a prepared state the move does not change", { unchangedText: "Velmar couldn't record this move in its saved state. Try again.", remaps: () => [{ fromPath: "/l/gone.md", toPath: "/l/Archived/gone.md" }] }, STATE, "Velmar couldn't record this move in its saved state. Try again."],
  ])("refuses %s and sends nothing", async (_, overrides, stateText, text) => {
    const h = harness(undefined, {}, {});
    (h.client.readTextSnapshot as ReturnType<typeof vi.fn>).mockImplementation(async () => ({ text: stateText, revision: "r1" }));
    const send = vi.fn();
    expect(await h.runner.run(operation({ send, ...overrides }))).toBe(false);
    expect(send).not.toHaveBeenCalled();
    expect(h.calls).toContain(`toast ${text}`);
    expect(h.calls).not.toContain("repair");
  });

  it("waits for a resource drop being added: nothing is saved or scanned, and the next run may start", async () => {
    const h = harness(undefined, { drop: true });
    expect(await h.runner.run(operation())).toBe(false);
    expect(h.calls).toEqual(["leases /l", "running true", `toast ${WAIT_FOR_RESOURCE_IMPORT}`, "leases released", "running false"]);
    expect(h.runner.running).toBe(false);
  });

  it("says an operation's refusals and failures where it asks, after its own preparation began", async () => {
    const said: string[] = [];
    const own = { sayRefusal: (text: string) => void said.push(text), afterDurable: () => void said.push("preparing") };
    await harness(undefined, { transfer: "the backup" }).runner.run(operation({ ...own, transferText: (what) => `Wait for ${what} to finish, then try again.` }));
    const h = harness();
    await h.runner.run(operation({ ...own, change: () => { throw new Error(STATE_CHANGED); } }));
    expect(said).toEqual(["Wait for the backup to finish, then try again.", "preparing", STATE_CHANGED]);
    expect(h.calls.some((call) => call.startsWith("toast"))).toBe(false);
  });

  it("never guesses after the command was sent: it reloads and says why", async () => {
    const h = harness();
    expect(await h.runner.run(operation({ send: async () => Promise.reject(new Error("the core went away")) }))).toBe(false);
    expect(h.storage.get(RELOAD_NOTICE_KEY)).toBe(unknownOutcomeNotice("renaming the Project", "the core went away"));
    expect(h.calls.at(-1)).toBe("reload");
    expect(h.saving()).toBe("paused");
  });

  it("a failure before the command shows its message, puts saving back and lets the next run start", async () => {
    const h = harness();
    const failing = operation({ change: () => { throw new Error(STATE_CHANGED); } });
    expect(await h.runner.run(failing)).toBe(false);
    expect(h.calls.slice(-4)).toEqual([`toast ${STATE_CHANGED}`, "barrier released", "leases released", "running false"]);
    expect(h.saving()).toBe("on");
    expect(h.runner.running).toBe(false);
  });

  it.each([
    ["its own check", {}, { refuse: () => "Enter a project name." }, "Enter a project name."],
    ["a running export", { transfer: "the export" }, {}, "Wait for the export to finish before renaming the Project."],
    ["a document being published", { publishing: true }, {}, "Wait for the current publishing action before renaming this Project."],
  ])("refuses on %s before anything changes", async (_, busy, overrides, text) => {
    const h = harness(undefined, busy);
    expect(await h.runner.run(operation(overrides))).toBe(false);
    expect(h.calls).toEqual([`toast ${text}`]);
  });
});

describe("the library's reads beside the state's save", () => {
  const planned = { remaps: undefined, plannedRemaps: () => [{ fromPath: "/l/A -- Project", toPath: "/l/B -- Project" }] } as unknown as Partial<LayoutOperation>;
  it.each<[string, Parameters<typeof harness>[1], Partial<LayoutOperation>, string[]]>([
    ["moves known before the scan: the documents are listed before the state is saved", {}, planned, ["documents durable", "barrier /l", "scan", "list", "state durable", "send", "reload"]],
    ["moves taken from the scan: listed once the scan is looked at, after the state is saved", {}, {}, ["documents durable", "barrier /l", "scan", "state durable", "list", "send", "reload"]],
    [
      "a marker moved outside: the reload comes after the state is saved",
      {},
      { markers: () => [{ kind: "Project", id: "p", savedPath: "/l/Else -- Project" }] },
      ["documents durable", "barrier /l", "scan", "state durable", "reload"],
    ],
    [
      "a marker missing: repair comes after the state is saved",
      {},
      { markers: () => [{ kind: "Project", id: "gone", savedPath: "/l/Gone" }] },
      ["documents durable", "barrier /l", "scan", "state durable", "repair", "toast This Project marker needs repair before the folder can be renamed."],
    ],
    ["the state cannot be saved: said, and nothing is sent", { stateFails: true }, planned, ["documents durable", "barrier /l", "scan", "list", "toast Disk full"]],
  ])("%s", async (_, busy, overrides, steps) => {
    const h = harness(undefined, busy);
    const client = h.client as unknown as Record<string, ReturnType<typeof vi.fn<(...args: unknown[]) => unknown>>>;
    for (const [name, step] of [["scanProjectLayoutMarkers", "scan"], ["listTransferMarkdownInventory", "list"]] as const) {
      const answer = client[name]!.getMockImplementation()!;
      client[name]!.mockImplementation((...args: unknown[]) => (h.calls.push(step), answer(...args)));
    }
    const send = async () => (h.calls.push("send"), { appStateRevision: "r2" });
    await h.runner.run(operation({ send, ...overrides }));
    const shown = new Set(["documents durable", "barrier /l", "scan", "list", "state durable", "send", "reload", "repair"]);
    expect(h.calls.filter((call) => shown.has(call) || call.startsWith("toast"))).toEqual(steps);
  });
});

describe("the next state prepared while the state is written", () => {
  const later = JSON.stringify({ schemaVersion: 2, data: { ...JSON.parse(STATE).data, nextFiles: ["/l/doc.md"] } });
  it.each([
    ["the write is the one saved: what was prepared from it is sent", { text: STATE, revision: "r1" }, ["change", "state durable"], false, false],
    ["another save landed after it: prepared again from what was saved", { text: later, revision: "r9" }, ["change", "state durable", "change"], true, false],
    ["refused from the first text, then a save landed after it: prepared from what was saved", { text: later, revision: "r9" }, ["change", "state durable", "change"], true, true],
  ])("%s", async (_, saved, steps, fromLater, refuseFirst) => {
    let flush!: () => void;
    const h = harness(undefined, { saved, flushed: new Promise<void>((resolve) => (flush = resolve)) });
    const send = vi.fn(async (_prepared: unknown) => ({ appStateRevision: "r2" }));
    const change = (record: Record<string, unknown>) => {
      h.calls.push("change");
      if (refuseFirst && !JSON.stringify(record).includes("/l/doc.md")) throw new Error("Not from this state.");
      return record;
    };
    const running = h.runner.run(operation({ send, change, remaps: undefined, plannedRemaps: () => [{ fromPath: "/l/A -- Project", toPath: "/l/B -- Project" }] } as never));
    await vi.waitFor(() => expect(h.calls).toContain("change"), { timeout: 1_000 });
    expect(h.calls).not.toContain("state durable");
    flush();
    expect(await running).toBe(true);
    expect(h.calls.filter((call) => call === "change" || call === "state durable")).toEqual(steps);
    const prepared = send.mock.calls[0]![0] as { appStateText: string; expectedAppStateRevision: string };
    expect([prepared.expectedAppStateRevision, prepared.appStateText.includes("/l/doc.md")]).toEqual([saved.revision, fromLater]);
    expect(h.client.readTextSnapshot).not.toHaveBeenCalled();
  });
});

describe("the watch's batches while an operation runs", () => {
  const failing = { change: () => { throw new Error(STATE_CHANGED); } };
  it.each<[string, Parameters<typeof harness>[1], Partial<LayoutOperation>, string[]]>([
    ["committed and reloading: kept back from the first step on disk, dropped as the page reloads", {}, {}, ["hold", "drop", "reload"]],
    ["applied in place: kept back, then handed on as if after its own moves", {}, { applyInPlace: async () => () => undefined }, ["hold", "release after /l/A -- Project -> /l/B -- Project"]],
    [
      "applied in place after more changed than was kept: the page reads everything again",
      { heldOverflow: true },
      { applyInPlace: async () => () => undefined },
      ["hold", "release after /l/A -- Project -> /l/B -- Project", "drop", "reload"],
    ],
    ["refused before anything was made durable: never kept back", { drop: true }, {}, []],
    ["a marker moved outside: dropped as the page reloads", {}, { markers: () => [{ kind: "Project", id: "p", savedPath: "/l/Else -- Project" }] }, ["hold", "drop", "reload"]],
    ["repair: dropped, repair follows nothing until a reload", {}, { markers: () => [{ kind: "Project", id: "gone", savedPath: "/l/Gone" }] }, ["hold", "drop"]],
    ["no definite result: dropped as the page reloads", {}, { send: async () => Promise.reject(new Error("the core went away")) }, ["hold", "drop", "reload"]],
    ["failed before sending: handed on", {}, failing, ["hold", "release"]],
    ["failed before sending after more changed than was kept: the page reads everything again", { heldOverflow: true }, failing, ["hold", "release", "drop", "reload"]],
  ])("%s", async (_, busy, overrides, steps) => {
    const h = harness(undefined, busy);
    await h.runner.run(operation(overrides));
    expect(h.watch).toEqual(steps);
  });

  it("an end in place reads first, then follows its moves and hands on what was kept in one turn, with saving back on, and says the links left as written at once", async () => {
    const h = harness();
    let answer!: () => void;
    const read = new Promise<void>((resolve) => (answer = resolve));
    const applyInPlace = async () => {
      h.watch.push(`read, saving ${h.saving()}`);
      await read;
      return () => {
        h.watch.push(`apply, saving ${h.saving()}`);
        queueMicrotask(() => h.calls.push("next turn"));
      };
    };
    const release = (steps: string[]) => steps.find((step) => step.startsWith("release"));
    const running = h.runner.run(operation({ applyInPlace }));
    await vi.waitFor(() => expect(h.watch).toEqual(["hold", "read, saving paused"]), { timeout: 1_000 });
    // Nothing follows the moves, nor is handed on, while the page's read is out.
    expect([h.saving(), h.runner.running, h.calls.includes("barrier released")]).toEqual(["paused", true, false]);
    answer();
    expect(await running).toBe(true);
    expect(h.watch).toEqual(["hold", "read, saving paused", "apply, saving paused", release(h.watch)]);
    expect(h.saving()).toBe("on");
    // The watcher's late report of the moves is still the page's own.
    expect(h.calls.filter((call) => call.startsWith("own"))).toEqual(["own /l/A -- Project -> /l/B -- Project", "own /l/A -- Project -> /l/B -- Project"]);
    // The page's change and the runner's end come in the same turn: one render.
    expect(h.calls.slice(-5)).toEqual(["toast One link typed directly in a note still points to the old folder.", "barrier released", "leases released", "running false", "next turn"]);
    expect(h.storage.size).toBe(0);
  });

  it("says why it stopped after the reload when more changed than was kept, and leaves saving paused for it", async () => {
    const h = harness(undefined, { heldOverflow: true });
    expect(await h.runner.run(operation({ change: () => { throw new Error(STATE_CHANGED); } }))).toBe(false);
    expect(h.storage.get(RELOAD_NOTICE_KEY)).toBe(STATE_CHANGED);
    expect(h.calls.some((call) => call.startsWith("toast"))).toBe(false);
    expect(h.saving()).toBe("paused");
  });
});

describe("archiving a document with its Resources through the runner", () => {
  const DOCUMENT = "/l/A -- Project/x.md";
  /** Archive of the document, or its restore to a folder of the library, the folders' listings holding `listed`; what the page did, in order. */
  async function archive(listed: string[], restore = false) {
    const h = harness({ rootPath: "/l", rootEntryToken: "t", projects: [], groups: [], issues: [] }, {}, {});
    const entryTokens = new Map<string, string>();
    Object.assign(h.client, {
      entryTokens,
      pathExists: async (path: string) => path === "/l/Archived",
      readDirectory: async (path: string) => {
        h.calls.push(`list ${path}`);
        const children = listed.filter((entry) => parentPath(entry) === path);
        for (const entry of children) entryTokens.set(entry, `t:${entry}`);
        return { name: basename(path), path, type: "folder", children: children.map((entry) => ({ name: basename(entry), path: entry, type: "file" })) };
      },
      relocateFileWithAppStateV1: async (args: { sourcePath: string; expectedEntryToken: string; expectedDestinationParentEntryToken: string }) => {
        h.calls.push(`relocate ${args.sourcePath} ${args.expectedEntryToken} ${args.expectedDestinationParentEntryToken}`);
        return { appStateRevision: "r2" };
      },
    });
    h.frame.followAhead = (remaps) => void h.calls.push(`follow ahead ${remaps.length}`);
    const operations = new LayoutOperations({
      runner: h.runner,
      client: h.client as never,
      state: () => JSON.parse(STATE).data,
      library: () => "/l",
      newId: () => "id",
      now: () => new Date(0),
      followInPlace: async () => () => void h.calls.push("followed"),
      pathBusy: () => false,
      recordArchive: () => undefined,
      recording: (work) => work(),
      recordRename: () => undefined,
    });
    const done = restore ? await operations.restoreDocument(DOCUMENT, "/l/Gone/x.md", "/l") : await operations.archiveDocument(DOCUMENT);
    return { done, calls: h.calls.filter((call) => /^(list|relocate|follow|toast|reload)/.test(call)), notice: h.storage.get(RELOAD_NOTICE_KEY) };
  }

  it("reads both tokens before the command, and works out what it follows only once the command is out", async () => {
    expect(await archive([DOCUMENT, "/l/Archived"])).toEqual({
      done: true,
      calls: ["list /l/A -- Project", "list /l", `relocate ${DOCUMENT} t:${DOCUMENT} t:/l/Archived`, "follow ahead 2", "followed"],
      notice: undefined,
    });
  });

  it.each([
    ["the document is gone from its folder", [], false, "The document changed. Try again."],
    ["the Archived folder is gone", [DOCUMENT], false, "The Archived folder changed. Try again."],
    ["the folder it was archived from is gone", [DOCUMENT], true, "The folder this document was archived from no longer exists."],
  ])("refuses when %s: nothing is sent and the page does not reload", async (_, listed, restore, text) => {
    const { done, calls, notice } = await archive(listed, restore);
    expect(done).toBe(false);
    expect(calls.filter((call) => !call.startsWith("list"))).toEqual([`toast ${text}`]);
    expect(notice).toBeUndefined();
  });
});

describe("archived names", () => {
  const day = new Date(2026, 2, 5);
  it("dates the name, drops an earlier date and numbers a taken one", async () => {
    expect(await archivedName("Plan.md", day, async () => false)).toBe("Archived 5 Mar 2026 Plan.md");
    expect(await archivedName("Archived 1 Jan 2025 Plan.md", day, async () => false)).toBe("Archived 5 Mar 2026 Plan.md");
    const taken = new Set(["Archived 5 Mar 2026 Plan.md"]);
    expect(await archivedName("Plan.md", day, async (name) => taken.has(name))).toBe("Archived 5 Mar 2026 Plan (2).md");
  });
});
