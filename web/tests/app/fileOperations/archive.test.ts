import { describe, expect, it, vi } from "vitest";
import { ARCHIVE_FAILED, ARCHIVED_UNSAVED, DocumentArchive, RESTORE_FAILED, type ArchiveDeps } from "../../../src/app/fileOperations/archive";
import { AppHistory, type EntryOf, type HistoryEntry } from "../../../src/stores/history";
import { NoticeCenter } from "../../../src/stores/notices";
import { fileWorld } from "./fileWorld";

const MARCH_5 = new Date(2026, 2, 5, 10, 0);
const PLANNED = { plannerAssignments: [{ day: "Monday", filePaths: ["/lib/x.md", "/lib/a/Plan.md"] }] };

function archiveWorld(files: string[], initial: Record<string, unknown> = {}, flush: ArchiveDeps["flush"] = async () => undefined) {
  const world = fileWorld(files, initial);
  const archive = new DocumentArchive({ ...world, flush, recording: (work) => work(), now: () => MARCH_5 });
  return { world, archive };
}

describe("archiving a document", () => {
  it("gives two documents of one name archived on the same day numbered names in the library's Archived folder", async () => {
    const { world, archive } = archiveWorld(["/lib/a/Plan.md", "/lib/b/Plan.md"]);
    expect(await archive.archive("/lib/a/Plan.md")).toBe(true);
    expect(await archive.archive("/lib/b/Plan.md")).toBe(true);
    expect([...world.disk].sort()).toEqual(["/lib/Archived/Archived 5 Mar 2026 Plan (2).md", "/lib/Archived/Archived 5 Mar 2026 Plan.md"]);
    expect(world.folders).toEqual(new Set(["/lib/Archived"]));
    expect(world.recorded.map((r) => r.message)).toEqual(["Archived Plan.md", "Archived Plan.md"]);
  });

  it("archives a document outside the library beside it", async () => {
    const { world, archive } = archiveWorld(["/elsewhere/Note.md"]);
    await archive.archive("/elsewhere/Note.md");
    expect([...world.disk]).toEqual(["/elsewhere/Archived/Archived 5 Mar 2026 Note.md"]);
  });

  it("keeps the name of a document archived again the same day, its own name counting as free", async () => {
    const { world, archive } = archiveWorld(["/lib/Archived/Archived 5 Mar 2026 Note.md"]);
    expect(await archive.archive("/lib/Archived/Archived 5 Mar 2026 Note.md")).toBe(true);
    expect([...world.disk]).toEqual(["/lib/Archived/Archived 5 Mar 2026 Note.md"]);
    expect(world.folders.size).toBe(0);
  });

  it("takes the document out of every list, and Undo brings it back to the same Folder position and planner day", async () => {
    const initial = { nextFiles: ["/lib/a/Plan.md", "/lib/x.md"], fileGroups: [{ id: "g", filePaths: ["/lib/x.md", "/lib/a/Plan.md", "/lib/y.md"] }], ...PLANNED };
    const { world, archive } = archiveWorld(["/lib/a/Plan.md"], initial);
    await archive.archive("/lib/a/Plan.md");
    expect(JSON.stringify(world.settings())).not.toContain("Plan.md");
    expect(await archive.restore(world.recorded[0]!.entry as EntryOf<"fileArchive">)).toBe(true);
    expect(world.disk).toEqual(new Set(["/lib/a/Plan.md"]));
    expect(world.settings()).toMatchObject(initial);
  });

  it("says so when the move fails, changing nothing; and when Undo finds the archived document gone", async () => {
    const { world, archive } = archiveWorld([], { nextFiles: ["/lib/a/Plan.md"] });
    expect(await archive.archive("/lib/a/Plan.md")).toBe(false);
    expect(world.toasts).toEqual([ARCHIVE_FAILED]);
    expect(world.settings().nextFiles).toEqual(["/lib/a/Plan.md"]);
    expect(world.recorded).toEqual([]);
    const entry: EntryOf<"fileArchive"> = { type: "fileArchive", undoId: "u", originalPath: "/lib/a/Plan.md", archivedPath: "/lib/Archived/gone.md", snapshot: { places: [] }, transactionRoot: "" };
    expect(await archive.restore(entry)).toBe(false);
    expect(world.toasts).toEqual([ARCHIVE_FAILED, RESTORE_FAILED]);
  });

  it("still offers Undo when edits made during the move cannot be written", async () => {
    const { world, archive } = archiveWorld(["/lib/Plan.md"], {}, async () => {
      throw new Error("disk full");
    });
    expect(await archive.archive("/lib/Plan.md")).toBe(true);
    expect(world.toasts).toEqual([ARCHIVED_UNSAVED]);
    expect(world.recorded).toHaveLength(1);
  });
});

describe("Ctrl+Z while an archive is finishing", () => {
  it("waits for the archive's entry and undoes the archive, not the rename before it", async () => {
    let releaseFlush!: () => void;
    const world = fileWorld(["/lib/Plan.md"]);
    const notices = new NoticeCenter<HistoryEntry>();
    const history = new AppHistory(notices);
    const archive = new DocumentArchive({
      ...world,
      flush: () => new Promise<void>((resolve) => (releaseFlush = resolve)),
      record: (entry, message) => history.record(entry, message),
      recording: (work) => history.recording(work),
      now: () => MARCH_5,
    });
    const undone: string[] = [];
    history.handle("fileRename", () => (undone.push("rename"), true));
    history.handle("fileArchive", async (entry) => (undone.push("archive"), archive.restore(entry)));
    history.record({ type: "fileRename", undoId: "rename-1", fromPath: "/lib/Draft.md", toPath: "/lib/Plan.md" }, "Renamed to Plan.md");

    const archiving = archive.archive("/lib/Plan.md");
    await vi.waitFor(() => expect(world.disk).toEqual(new Set(["/lib/Archived/Archived 5 Mar 2026 Plan.md"])));
    const pressed = history.undoLatestEntry();
    await Promise.resolve();
    expect(undone).toEqual([]);
    releaseFlush();
    expect(await archiving).toBe(true);
    expect(await pressed).toBe(true);
    expect(undone).toEqual(["archive"]);
    expect(world.disk).toEqual(new Set(["/lib/Plan.md"]));
    expect(history.getState().undo.map((entry) => entry.type)).toEqual(["fileRename"]);
  });
});

describe("forgetting a document found gone", () => {
  it("takes it out of the tree and every saved list, and anything under a gone folder with it", async () => {
    const { forgottenPath } = await import("../../../src/app/fileOperations/forget");
    const settings = {
      fileTree: [{ name: "lib", path: "/lib", type: "folder", children: [{ name: "a.md", path: "/lib/a.md", type: "file" }, { name: "b.md", path: "/lib/b.md", type: "file" }] }],
      nextFiles: ["/lib/a.md", "/lib/b.md"],
      fileGroups: [{ id: "g", filePaths: ["/lib/a.md"] }],
    };
    expect(forgottenPath(settings, "/lib/a.md")).toEqual({
      fileTree: [{ name: "lib", path: "/lib", type: "folder", children: [{ name: "b.md", path: "/lib/b.md", type: "file" }] }],
      nextFiles: ["/lib/b.md"],
      fileGroups: [{ id: "g", filePaths: [] }],
    });
    expect(forgottenPath(settings, "/lib")).toMatchObject({ fileTree: [], nextFiles: [] });
    expect(forgottenPath(settings, "/elsewhere.md")).toEqual({});
  });

  it("keeps a resource stand-in whose replacement is gone with its document, as missing at export", async () => {
    const { forgottenPath } = await import("../../../src/app/fileOperations/forget");
    const ghost = { id: "r", documentPath: "/lib/a.md", resourceId: "res", originalPath: "/old/pic.png", kind: "file", title: "pic", reason: "excluded_from_transfer" };
    const settings = { resourceGhosts: [{ ...ghost, replacementPath: "/lib/pics/pic.png" }, { ...ghost, id: "s", documentPath: "/lib/b.md" }] };
    expect(forgottenPath(settings, "/lib/pics")).toEqual({ resourceGhosts: [{ ...ghost, reason: "missing_at_export" }, { ...ghost, id: "s", documentPath: "/lib/b.md" }] });
    // A stand-in of a gone document goes with it.
    expect(forgottenPath(settings, "/lib/b.md")).toEqual({ resourceGhosts: [{ ...ghost, replacementPath: "/lib/pics/pic.png" }] });
  });
});
