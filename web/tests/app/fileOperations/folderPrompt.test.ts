// @vitest-environment node
import { afterEach, describe, expect, it, vi } from "vitest";
import { FolderPrompts, outsideGrantText, RESOURCES_ALREADY_THERE, type FolderPromptDeps } from "../../../src/app/fileOperations/folderPrompt";
import type { DocumentData } from "../../../src/stores/activation";
import { AppHistory, PENDING_WAIT_MS, type HistoryEntry } from "../../../src/stores/history";
import { NoticeCenter } from "../../../src/stores/notices";

// Granted places by role: a connected folder outside the library, and the library itself.
const GRANTS: Record<string, string> = { workspace: "/x/", home: "/lib/" };

type Step = "grants" | "write";

function world(
  listing: Record<string, { path: string; type: "file" | "folder" }[]>,
  options: { createFails?: boolean; grantCheckFails?: boolean; history?: AppHistory; gate?: (step: Step) => Promise<void> } = {},
) {
  const log: string[] = [];
  const toasts: string[] = [];
  let resources: DocumentData["resources"] = [];
  let ids = 0;
  const deps: FolderPromptDeps = {
    createUnique: async (folder, name) => {
      if (options.createFails) throw new Error("disk gone");
      log.push(`created ${folder}/${name}.md`);
      return { path: `${folder}/${name}.md`, fileName: `${name}.md` };
    },
    readDirectory: async (path) => ({ name: "", path, type: "folder", children: [...(listing[path] ?? []), { path: `${path}/Start.md`, type: "file", name: "Start.md" }] }) as never,
    authorizationStatus: async (path, role) => {
      await options.gate?.("grants");
      if (options.grantCheckFails) throw new Error("no registry");
      return { authorized: path.startsWith(GRANTS[role] ?? "\0") };
    },
    changeMetadata: async (_path, change) => {
      await options.gate?.("write");
      resources = change({ resources } as DocumentData).resources;
    },
    recordUndo: (entry, message) => {
      log.push(`${entry.type} ${entry.resourceIds.length}: ${message}`);
      options.history?.record(entry, message);
    },
    recording: (work) => (options.history ? options.history.recording(work) : work()),
    newId: () => `id${++ids}`,
    now: () => new Date(0),
    showErrorToast: (text) => void toasts.push(text),
    log: () => undefined,
  };
  const prompts = new FolderPrompts(deps);
  return { prompts, log, toasts, resources: () => resources };
}

describe("the connected-folder questions", () => {
  it("names each queued folder's first document in turn, then offers its other entries as resources", async () => {
    const w = world({ "/x/Photos": [{ path: "/x/Photos/a.png", type: "file" }, { path: "/x/Photos/raw", type: "folder" }] });
    w.prompts.askToName([{ folderPath: "/x/Photos", folderName: "Photos" }, { folderPath: "/x/Empty", folderName: "Empty" }]);
    w.prompts.askToName([{ folderPath: "/x/Photos", folderName: "Photos" }]);
    expect(w.prompts.shown.get()).toEqual({ step: "name", folderPath: "/x/Photos", folderName: "Photos" });

    await w.prompts.create("Start");
    expect(w.prompts.shown.get()).toMatchObject({
      step: "resources", filePath: "/x/Photos/Start.md", fileName: "Start.md",
      entries: [{ path: "/x/Photos/a.png", kind: "file" }, { path: "/x/Photos/raw", kind: "directory" }],
    });
    await w.prompts.linkResources();
    expect(w.resources().map((resource) => resource.url)).toEqual(["/x/Photos/a.png", "/x/Photos/raw"]);
    expect(w.log).toEqual(["created /x/Photos/Start.md", "resourceAdd 2: Attached 2 resources; files stay where they are"]);

    // The next folder has nothing but its new document: no resources question.
    expect(w.prompts.shown.get()).toEqual({ step: "name", folderPath: "/x/Empty", folderName: "Empty" });
    await w.prompts.create("Start");
    expect(w.prompts.shown.get()).toBeNull();
  });

  it("links only the entries a grant covers: the connected folder's, or the library's for a Folder in it", async () => {
    const w = world({
      "/x/Trip": [{ path: "/x/Trip/a.png", type: "file" }, { path: "/etc/passwd", type: "file" }, { path: "/elsewhere/b", type: "folder" }],
      "/lib/Notes": [{ path: "/lib/Notes/c.pdf", type: "file" }],
      "/y/Gone": [{ path: "/y/Gone/d.txt", type: "file" }],
    });
    w.prompts.askToName([{ folderPath: "/x/Trip", folderName: "Trip" }, { folderPath: "/lib/Notes", folderName: "Notes" }, { folderPath: "/y/Gone", folderName: "Gone" }]);
    await w.prompts.create("Start");
    await w.prompts.linkResources();
    expect(w.resources().map((resource) => resource.url)).toEqual(["/x/Trip/a.png"]);
    expect(w.toasts).toEqual([outsideGrantText(2)]);
    await w.prompts.create("Start");
    await w.prompts.linkResources();
    expect(w.log.at(-1)).toBe("resourceAdd 1: Attached 1 resource; files stay where they are");

    // Nothing covered: nothing linked or recorded, and the questions move on.
    await w.prompts.create("Start");
    await w.prompts.linkResources();
    expect(w.toasts.at(-1)).toBe(outsideGrantText(1));
    expect(w.log.filter((line) => line.startsWith("resourceAdd"))).toHaveLength(2);
    expect(w.prompts.shown.get()).toBeNull();
  });

  it("keeps the question when the grants can't be checked", async () => {
    const w = world({ "/x/F": [{ path: "/x/F/a.txt", type: "file" }] }, { grantCheckFails: true });
    w.prompts.askToName([{ folderPath: "/x/F", folderName: "F" }]);
    await w.prompts.create("Start");
    await w.prompts.linkResources();
    expect(w.resources()).toEqual([]);
    expect(w.toasts).toHaveLength(1);
    expect(w.prompts.shown.get()).toMatchObject({ step: "resources" });
  });

  it("says when every entry is already a resource, and records nothing", async () => {
    const w = world({ "/x/F": [{ path: "/x/F/a.txt", type: "file" }] });
    w.prompts.askToName([{ folderPath: "/x/F", folderName: "F" }]);
    await w.prompts.create("Start");
    await w.prompts.linkResources();
    w.prompts.askToName([{ folderPath: "/x/F", folderName: "F" }]);
    await w.prompts.create("Start");
    await w.prompts.linkResources();
    expect(w.toasts).toEqual([RESOURCES_ALREADY_THERE]);
    expect(w.log.filter((line) => line.startsWith("resourceAdd"))).toEqual(["resourceAdd 1: Attached 1 resource; files stay where they are"]);
  });

  it("keeps the question open when the document can't be made, and dismissing moves on", async () => {
    const w = world({}, { createFails: true });
    w.prompts.askToName([{ folderPath: "/x/A", folderName: "A" }, { folderPath: "/x/B", folderName: "B" }]);
    await w.prompts.create("Start");
    expect(w.toasts).toEqual(["disk gone"]);
    expect(w.prompts.shown.get()).toMatchObject({ step: "name", folderPath: "/x/A" });
    w.prompts.dismiss();
    expect(w.prompts.shown.get()).toMatchObject({ step: "name", folderPath: "/x/B" });
  });

  it("asks whether a folder moves into the Project, then brings back the question it interrupted", async () => {
    const w = world({});
    w.prompts.askToName([{ folderPath: "/x/A", folderName: "A" }]);
    const asked = w.prompts.askToAdopt("/y/Trip", "Trip", "Travel");
    expect(w.prompts.shown.get()).toEqual({ step: "adopt", folderPath: "/y/Trip", folderName: "Trip", projectName: "Travel" });
    w.prompts.answerAdopt("connect");
    expect(await asked).toBe("connect");
    expect(w.prompts.shown.get()).toMatchObject({ step: "name", folderPath: "/x/A" });
    w.prompts.dismiss();

    const cancelled = w.prompts.askToAdopt("/y/Trip", "Trip", "Travel");
    w.prompts.askToName([{ folderPath: "/x/B", folderName: "B" }]);
    expect(w.prompts.shown.get()).toMatchObject({ step: "adopt" });
    const replacing = w.prompts.askToAdopt("/y/Other", "Other", "Travel");
    expect(await cancelled).toBeNull();
    w.prompts.dismiss();
    expect(await replacing).toBeNull();
    expect(w.prompts.shown.get()).toMatchObject({ step: "name", folderPath: "/x/B" });
  });
});

describe("Ctrl+Z while a folder's entries are being linked", () => {
  afterEach(() => vi.useRealTimers());

  it.each([
    ["while the grants are checked undoes the links", "grants", false, ["2 links"]],
    ["while the links are written undoes the links", "write", false, ["2 links"]],
    ["while a write that then fails is on its way undoes the change before, as soon as it fails", "write", true, ["board move"]],
  ] as const)("Ctrl+Z %s", async (_what, heldAt: Step, fails, expected) => {
    vi.useFakeTimers();
    const history = new AppHistory(new NoticeCenter<HistoryEntry>());
    const undone: string[] = [];
    history.handle("boardMove", () => (undone.push("board move"), true));
    history.handle("resourceAdd", (entry) => (undone.push(`${entry.resourceIds.length} links`), true));
    history.record({ type: "boardMove", undoId: "board-move-1", previousBoards: [] });
    let release!: () => void;
    const held = new Promise<void>((resolve, reject) => (release = fails ? () => reject(new Error("disk gone")) : resolve));
    let reached = false;
    const gate = (step: Step) => (step === heldAt ? ((reached = true), held) : Promise.resolve());
    const w = world({ "/x/F": [{ path: "/x/F/a.txt", type: "file" }, { path: "/x/F/b.txt", type: "file" }] }, { history, gate });
    w.prompts.askToName([{ folderPath: "/x/F", folderName: "F" }]);
    await w.prompts.create("Start");
    const linking = w.prompts.linkResources();
    await vi.advanceTimersByTimeAsync(0);
    expect(reached).toBe(true);

    const pressed = history.undoLatestEntry();
    // Held just short of the bound, the press has taken back nothing.
    await vi.advanceTimersByTimeAsync(PENDING_WAIT_MS - 1);
    expect(undone).toEqual([]);
    release();
    await linking;
    expect(await pressed).toBe(true);
    expect(undone).toEqual(expected);
  });
});
