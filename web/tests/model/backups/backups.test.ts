// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { FileTreeNode } from "../../../src/model/appState";
import {
  allDocumentsState, asBackupProgress, backupArchivePath, backupFiles, backupPercent, backupProgressLabel, backupTree, findResourceFolders,
  folderAccess, folderState, formatSize, rowSize, scheduleDue, toggleAllDocuments, toggleFolder,
} from "../../../src/model/backups";

const file = (path: string): FileTreeNode => ({ type: "file", path, name: path.slice(path.lastIndexOf("/") + 1) });
const folder = (path: string, children: FileTreeNode[]): FileTreeNode => ({ type: "folder", path, name: path.slice(path.lastIndexOf("/") + 1), children });

// /L holds Plan.md with its resource folder Plan (a conversation deep inside
// and an image), a lone folder Notes beside no document, and the backup folder.
const tree: FileTreeNode[] = [
  folder("/L", [
    file("/L/Plan.md"),
    folder("/L/Plan", [folder("/L/Plan/Conversations", [folder("/L/Plan/Conversations/old", [file("/L/Plan/Conversations/old/c1.md")])]), file("/L/Plan/photo.png")]),
    folder("/L/Notes", [file("/L/Notes/a.txt"), file("/L/Notes/b.txt")]),
    folder("/L/Backups", [file("/L/Backups/Velmar Backup.zip")]),
    file("/L/Secret.mdlock"),
  ]),
];
const folders = new Map([["/L/Plan.md", "/L/Plan"]]);

describe("the backup plan", () => {
  it("confirms resource folders with the core; an unconfirmed or failing candidate stays a plain folder", async () => {
    expect(await findResourceFolders(tree, async (path) => path === "/L/Plan.md")).toEqual(folders);
    expect(await findResourceFolders(tree, async () => false)).toEqual(new Map());
    expect(await findResourceFolders(tree, () => Promise.reject(new Error("gone")))).toEqual(new Map());
  });

  it("leaves resource folders and the backup folder out of the tree", () => {
    const paths = (nodes: FileTreeNode[]): string[] => nodes.flatMap((n) => [n.path, ...paths(n.children ?? [])]);
    const shown = paths(backupTree(tree, folders, "/L/Backups"));
    expect(shown).toEqual(["/L", "/L/Plan.md", "/L/Notes", "/L/Notes/a.txt", "/L/Notes/b.txt", "/L/Secret.mdlock"]);
  });

  it.each([
    [false, ["/L/Plan.md", "/L/Plan/Conversations/old/c1.md"]],
    [true, ["/L/Plan.md", "/L/Plan/Conversations/old/c1.md", "/L/Plan/photo.png"]],
  ])("with resource files %s, a selected document brings its conversations (or all its files)", (include, expected) => {
    const selection = ["/L/Plan.md", "/L/Gone.md", "/L/Backups/Velmar Backup.zip"];
    expect(backupFiles({ tree, selection, backupFolder: "/L/Backups", includeResourceFiles: include, folders })).toEqual(expected);
  });

  it("sizes a row from its files and, when included, their resource files; unknown sizes are skipped", () => {
    const sizes = new Map([["/L/Plan.md", 100], ["/L/Plan/photo.png", 50]]);
    const resources = new Map([["/L/Plan.md", ["/L/Plan/photo.png"]]]);
    expect(rowSize(file("/L/Plan.md"), sizes, resources)).toBe(150);
    expect(rowSize(file("/L/Plan.md"), sizes, null)).toBe(100);
    expect(rowSize(file("/L/Notes/a.txt"), sizes, null)).toBeNull();
  });

  it("toggles folders by their documents, or all files when they hold none; files outside the tree stay selected", () => {
    const notes = tree[0]!.children![2]!;
    expect(toggleFolder(notes, [])).toEqual(["/L/Notes/a.txt", "/L/Notes/b.txt"]);
    expect(folderState(notes, new Set(["/L/Notes/a.txt"]))).toBe("indeterminate");
    expect(toggleFolder(notes, ["/L/Notes/a.txt", "/L/Notes/b.txt"])).toEqual([]);
    const shown = backupTree(tree, folders, "/L/Backups");
    expect(folderState(shown[0]!, new Set(["/L/Plan.md", "/L/Secret.mdlock"]))).toBe("checked");
    expect(allDocumentsState(shown, new Set(["/L/Plan.md"]))).toBe("indeterminate");
    expect(toggleAllDocuments(shown, ["/elsewhere.md"]).sort()).toEqual(["/L/Plan.md", "/L/Secret.mdlock", "/elsewhere.md"]);
    expect(toggleAllDocuments(shown, ["/L/Plan.md", "/L/Secret.mdlock", "/elsewhere.md"])).toEqual(["/elsewhere.md"]);
  });
});

describe("backup progress", () => {
  it.each([
    [{ stage: "inspecting", filesCompleted: 3, filesTotal: 10 }, 30, "Checking files", "3 of 10 files"],
    [{ stage: "archiving", filesCompleted: 1, filesTotal: 4, bytesCompleted: "1536", bytesTotal: "3072" }, 50, "Creating archive", "1.5 KB of 3.0 KB"],
    [{ stage: "archiving", filesCompleted: 1, filesTotal: 4, bytesCompleted: "x", bytesTotal: "0" }, 25, "Creating archive", "1 of 4 files"],
    [{ stage: "validating", filesTotal: 4 }, 100, "Checking archive", "4 files"],
    [{ stage: "publishing", filesTotal: 4 }, 100, "Finishing backup", "4 files"],
    [{ stage: "completed", filesTotal: 4 }, 100, "Backup complete", "4 files"],
    [{ stage: "inspecting", filesCompleted: 5, filesTotal: 0 }, 0, "Checking files", "5 of 0 files"],
  ])("%j is %i%% %s, %s", (payload, percent, label, detail) => {
    const progress = asBackupProgress(payload)!;
    expect(backupPercent(progress)).toBe(percent);
    expect(backupProgressLabel(progress)).toEqual({ label, detail });
  });

  it("ignores a payload of an unknown stage", () => {
    expect(asBackupProgress({ stage: "dreaming" })).toBeNull();
  });

  it.each([
    [0, "0 B"], [1023, "1023 B"], [1024, "1.0 KB"], [10 * 1024, "10 KB"], [5.5 * 1024 ** 2, "5.5 MB"], [3 * 1024 ** 4, "3.0 TB"], [-4, "0 B"],
  ])("formats %d bytes as %s", (bytes, text) => expect(formatSize(bytes)).toBe(text));
});

describe("schedule and archive names", () => {
  const now = Date.parse("2026-03-10T12:00:00Z");
  it.each([
    ["daily", 23, false], ["daily", 24, true], ["weekly", 167, false], ["weekly", 168, true],
  ] as const)("a %s schedule %i hours after the last backup is due: %s", (frequency, hours, due) => {
    expect(scheduleDue({ enabled: true, frequency }, new Date(now - hours * 3_600_000).toISOString(), now)).toBe(due);
  });

  it("names the archive by local date and time", () => {
    expect(backupArchivePath("/b/", new Date(2026, 0, 2, 3, 4, 5))).toBe("/b/Velmar Backup 2026-01-02 03-04-05.zip");
  });

  it("reads the folder's permission", () => {
    expect(folderAccess({ authorized: true, requiresReauthorization: false })).toBe("authorized");
    expect(folderAccess({ authorized: false, requiresReauthorization: true })).toBe("reauthorization_required");
    expect(folderAccess({ authorized: false, registryReadOnlyReason: "damaged" })).toBe("grant_registry_unavailable");
  });
});
