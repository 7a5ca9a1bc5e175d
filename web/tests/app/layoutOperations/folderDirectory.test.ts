import { describe, expect, it, vi } from "vitest";
import {
  ensureFolderDirectory, FOLDER_MARKER_UNVERIFIED, FOLDER_NEEDS_REPAIR, FOLDER_NOT_CREATED, FolderDirectoryUnavailable, ORGANIZE_BEFORE_USING,
  type FolderDirectoryDeps,
} from "../../../src/app/layoutOperations/folderDirectory";
import { movedNotice, pendingMovedText } from "../../../src/app/layoutOperations/runner";
import { RELOAD_NOTICE_KEY } from "../../../src/app/sessionNotices";

type Rec = Record<string, unknown>;
const record = (status: "organized" | "pending", folder: Rec): Rec => ({
  fileGroups: [{ id: "g", name: "Notes", filePaths: [], ...folder }],
  projectLayout: { migrationStatus: status, disconnectedGroups: [] },
});
const scan = (groups: Rec[], issues: Rec[] = []) => ({ rootPath: "/l", rootEntryToken: "t", projects: [], groups, issues });

function harness(state: Rec, scanned: unknown, existing: string[] = [], createFails = false) {
  const storage = new Map<string, string>();
  const calls: string[] = [];
  const deps: FolderDirectoryDeps = {
    client: {
      scanProjectLayoutMarkers: vi.fn(async () => scanned),
      pathExists: vi.fn(async (path: string) => existing.includes(path)),
      createDirectory: vi.fn(async (path: string) => {
        if (createFails) throw new Error("read-only");
        calls.push(`mkdir ${path}`);
        return {};
      }),
    } as unknown as FolderDirectoryDeps["client"],
    state: () => state,
    library: () => "/l",
    enterRepair: () => void calls.push("repair"),
    showErrorToast: (text) => void calls.push(`toast ${text}`),
    reload: () => void calls.push("reload"),
    addToTree: (path) => void calls.push(`tree ${path}`),
    storage: { getItem: (k: string) => storage.get(k) ?? null, setItem: (k: string, v: string) => void storage.set(k, v) } as Storage,
  };
  return { deps, calls, storage };
}

const MARKED = { folderPath: "/l/P -- Project/Notes -- Folder" };

describe("making sure a Folder's directory exists", () => {
  it.each([
    ["an organized Folder whose marker is where it was saved", record("organized", MARKED), scan([{ id: "g", folderPath: MARKED.folderPath }]), [], MARKED.folderPath],
    ["a pending Folder with its marker", record("pending", MARKED), scan([{ id: "g", folderPath: MARKED.folderPath }]), [], MARKED.folderPath],
    ["a pending Folder whose saved folder exists unmarked", record("pending", { folderPath: "/l/Notes" }), scan([], [{ code: "unmanaged_project_entry" }]), ["/l/Notes"], "/l/Notes"],
  ])("uses %s and shows it in the tree", async (_, state, scanned, existing, directory) => {
    const h = harness(state, scanned, existing);
    await expect(ensureFolderDirectory(h.deps, "g")).resolves.toBe(directory);
    expect(h.calls).toEqual([`tree ${directory}`]);
  });

  it("makes the plain folder organizing expects for a pending Folder that never had one", async () => {
    const h = harness(record("pending", {}), scan([]));
    await expect(ensureFolderDirectory(h.deps, "g")).resolves.toBe("/l/Notes — Group");
    expect(h.calls).toEqual(["mkdir /l/Notes — Group", "tree /l/Notes — Group"]);
  });

  it.each([
    ["a blocking scan issue", record("organized", MARKED), scan([{ id: "g", folderPath: MARKED.folderPath }], [{ code: "duplicate_identity" }]), FOLDER_NEEDS_REPAIR],
    ["an organized Folder without its marker", record("organized", MARKED), scan([]), FOLDER_MARKER_UNVERIFIED],
    ["a pending Folder whose marker moved", record("pending", MARKED), scan([{ id: "g", folderPath: "/l/Elsewhere" }]), pendingMovedText("Folder")],
  ])("enters repair on %s", async (_, state, scanned, text) => {
    const h = harness(state, scanned);
    await expect(ensureFolderDirectory(h.deps, "g")).rejects.toBeInstanceOf(FolderDirectoryUnavailable);
    expect(h.calls).toEqual(["repair", `toast ${text}`]);
  });

  it.each([
    ["a pending Folder whose saved folder is gone", record("pending", { folderPath: "/l/Notes" }), [], false, ORGANIZE_BEFORE_USING],
    ["a name that cannot name a folder", record("pending", { name: ".hidden" }), [], false, "Couldn't create this folder. Folder names can't start with a dot."],
    ["a folder that cannot be made", record("pending", {}), [], true, FOLDER_NOT_CREATED],
  ])("refuses %s without repair", async (_, state, existing, createFails, text) => {
    const h = harness(state, scan([]), existing, createFails);
    await expect(ensureFolderDirectory(h.deps, "g")).rejects.toBeInstanceOf(FolderDirectoryUnavailable);
    expect(h.calls).toEqual([`toast ${text}`]);
  });

  it("reloads with the notice when an organized Folder's marker moved outside the app", async () => {
    const h = harness(record("organized", MARKED), scan([{ id: "g", folderPath: "/l/Q -- Project/Notes -- Folder" }]));
    await expect(ensureFolderDirectory(h.deps, "g")).rejects.toBeInstanceOf(FolderDirectoryUnavailable);
    expect(h.calls).toEqual(["reload"]);
    expect(h.storage.get(RELOAD_NOTICE_KEY)).toBe(movedNotice("using the Folder"));
  });
});
