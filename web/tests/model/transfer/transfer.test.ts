// @vitest-environment node
import { describe, expect, it } from "vitest";
import { decodeAppState, type AppStateData } from "../../../src/model/appState";
import type { Resource } from "../../../src/model/documents";
import {
  applyResourceGhosts, archivePrefixes, isSafeArchivePath, checkInspection, checkManifest, documentGhosts, exportCompleteText, ghostId, ghostsByResource, linkedMarkdown, importQuestion, PathMapping, planImport,
  referencedMarkdownPaths, REQUIRED_EXCLUSIONS, resourceGhostView, rewriteImportedState, sourceRoots, standaloneMarkdownPaths, transferPath,
} from "../../../src/model/transfer";

const SHA = "a".repeat(64);
const SHA2 = "b".repeat(64);

function manifest(patch: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    format: "velmar-transfer",
    formatVersion: 2,
    exportedAt: "2026-01-01T00:00:00Z",
    sourceAppVersion: "0.3.1",
    appStateArchivePath: "state/appstate.json",
    roots: [{ id: "root-001", sourcePath: "/home/a/Notes", archivePrefix: "Notes" }],
    documents: [
      { sourcePath: "/home/a/Notes/Plan.md", rootId: "root-001", relativePath: "Plan.md", archivePath: `documents/${SHA}.md`, bytes: 5, sha256: SHA },
      { sourcePath: "/home/a/Notes/W -- Project/Todo.md", rootId: "root-001", relativePath: "W -- Project/Todo.md", archivePath: `documents/${SHA2}.md`, bytes: 5, sha256: SHA2 },
    ],
    ghosts: [],
    excluded: [...REQUIRED_EXCLUSIONS],
    ...patch,
  };
}

describe("the export plan", () => {
  it.each([
    [["/a/Notes", "/b/notes"], ["Notes", "notes-2"]],
    [["/a/CON"], ["CON-folder"]],
    [["/a/..."], ["Workspace 1"]],
    [["/a/x:y?", "/b/x-y-"], ["x-y-", "x-y--2"]],
    [["/a/con.notes", "/b/CON-folder.notes"], ["con-folder.notes", "CON-folder.notes-2"]],
    [["/a/a\u0085b"], ["a-b"]],
    [[`/a/${"x".repeat(119)} tail`], ["x".repeat(119)]],
    [[`/a/${"x".repeat(119)}.tail`], ["x".repeat(119)]],
    [[`/a/${"😀".repeat(130)}`], ["😀".repeat(60)]],
    [[`/a/${"界".repeat(130)}`], ["界".repeat(80)]],
  ])("prefixes %j as %j, each a safe archive path", (paths, prefixes) => {
    expect(archivePrefixes(paths)).toEqual(prefixes);
    for (const prefix of prefixes) expect(isSafeArchivePath(prefix)).toBe(true);
  });

  // A name holds at most 255 characters and 255 UTF-8 bytes, whatever its characters take.
  it.each([
    ["x".repeat(255), true],
    ["x".repeat(256), false],
    ["界".repeat(85), true],
    ["界".repeat(86), false],
    ["é".repeat(127), true],
    ["é".repeat(128), false],
    ["😀".repeat(63), true],
    ["😀".repeat(64), false],
  ])("takes a name of %s characters only within both limits", (name, safe) => {
    expect(isSafeArchivePath(`Notes/${name}`)).toBe(safe);
    expect(isSafeArchivePath(`${name}/Plan.md`)).toBe(safe);
  });

  it("takes the home folder, top folders and Project folders as roots, dropping nested ones", () => {
    const state = {
      homeFolder: "/h/Lib/",
      fileTree: [{ type: "folder", path: "/h/Lib/Sub", name: "Sub" }, { type: "folder", path: "/x/Other", name: "Other" }],
      projects: [{ folderPath: "/p/Work -- Project", folderPaths: ["/h/Lib/In"], filePaths: [] }],
    } as unknown as AppStateData;
    expect(sourceRoots(state)).toEqual([
      { id: "root-001", sourcePath: "/h/Lib", archivePrefix: "Lib" },
      { id: "root-002", sourcePath: "/x/Other", archivePrefix: "Other" },
      { id: "root-003", sourcePath: "/p/Work -- Project", archivePrefix: "Work -- Project" },
    ]);
    expect(() => sourceRoots({ homeFolder: "/Apps/Tool.app/Notes" } as AppStateData)).toThrow(
      "Cannot export an application bundle as a Markdown library root: /Apps/Tool.app/Notes",
    );
  });

  it("follows Markdown paths of the state and keeps those outside every root as standalone", () => {
    const state = { activeFile: "/h/Lib/A.md", pinnedFiles: ["/elsewhere/B.markdown", "/h/Lib/img.png"], recentFiles: ["/r/R.md"] } as unknown as AppStateData;
    const paths = referencedMarkdownPaths(state);
    expect(paths).toEqual(["/elsewhere/B.markdown", "/h/Lib/A.md"]);
    expect(standaloneMarkdownPaths(paths, [{ id: "root-001", sourcePath: "/h/Lib", archivePrefix: "Lib" }])).toEqual(["/elsewhere/B.markdown"]);
  });

  it("makes placeholders of local Resources and refuses duplicate or missing ids, naming the document", () => {
    const resource = (id: unknown, type: string, url: string, title = ""): Resource => ({ id, type, url, title }) as unknown as Resource;
    const exported = new Set(["/h/Lib/Other.md"]);
    const ghosts = documentGhosts("/h/Lib/A.md", [
      resource("r1", "file", "file:///h/Lib/Other.md", "Other"),
      resource("r2", "folder", "/h/Assets"),
      resource("r3", "website", "https://example.com"),
      resource("r4", "file", "/gone/Missing.md"),
    ], new Map(), exported);
    expect(ghosts.map((g) => [g.id, g.kind, g.originalPath, g.title, g.reason])).toEqual([
      [ghostId("/h/Lib/A.md", "r1"), "file", "/h/Lib/Other.md", "Other", "excluded_from_transfer"],
      [ghostId("/h/Lib/A.md", "r2"), "folder", "/h/Assets", "Assets", "excluded_from_transfer"],
      [ghostId("/h/Lib/A.md", "r4"), "file", "/gone/Missing.md", "Missing.md", "missing_at_export"],
    ]);
    expect(() => documentGhosts("/h/Lib/A.md", [resource("r1", "app", "/x"), resource("r1", "app", "/y")], new Map(), exported)).toThrow(
      'Cannot export /h/Lib/A.md: Resource id "r1" is duplicated. Remove and re-add one duplicate Resource in Velmar, then retry.',
    );
    expect(() => documentGhosts("/h/Lib/A.md", [resource("", "app", "/x")], new Map(), exported)).toThrow("local Resource 1 needs a non-empty string id");
    // A website sharing a local Resource's id would take that Resource's placeholder after the import.
    expect(() => documentGhosts("/h/Lib/A.md", [resource("r1", "website", "https://example.com"), resource("r1", "file", "/x.pdf")], new Map(), exported)).toThrow(
      'Resource id "r1" is duplicated',
    );
    expect(documentGhosts("/h/Lib/A.md", [resource("w", "website", "https://a.com"), resource("w", "website", "https://b.com")], new Map(), exported)).toEqual([]);
  });

  it("keeps an imported placeholder's id and replacement, found by document and Resource rather than by id", () => {
    const resource = { id: "r1", type: "file", url: "/old/Mac/Other.md", title: "Other" } as Resource;
    const saved = ghostsByResource([{
      id: ghostId("/old/Mac/A.md", "r1"), documentPath: "/h/Lib/A.md", resourceId: "r1", originalPath: "/old/Mac/Other.md",
      kind: "file", replacementPath: "/h/Lib/Other.md", title: "Other", reason: "excluded_from_transfer",
    }]);
    expect(linkedMarkdown([resource], saved, "/h/Lib/A.md")).toEqual(["/h/Lib/Other.md"]);
    const [ghost] = documentGhosts("/h/Lib/A.md", [resource], saved, new Set(["/h/Lib/Other.md"]));
    expect([ghost!.id, ghost!.originalPath, ghost!.reason]).toEqual([ghostId("/old/Mac/A.md", "r1"), "/h/Lib/Other.md", "excluded_from_transfer"]);
  });

  it("ends the status with the locked-file sentence, in the singular for one", () => {
    expect(exportCompleteText(1, 1, 0, 1)).toBe(
      "Exported 1 Markdown file. 1 linked non-Markdown item needs sync. 0 linked Markdown references will reconnect automatically. 1 locked file was not included; copy it yourself and import your recovery key on the other computer.",
    );
    expect(exportCompleteText(2, 0, 2, 3)).toContain(" 3 locked files were not included; copy them yourself");
  });

  it("reads backslashes as separators and keeps roots", () => {
    expect([transferPath("C:\\Notes\\"), transferPath("C:/"), transferPath("/a//"), transferPath("/")]).toEqual(["C:/Notes", "C:/", "/a", "/"]);
  });
});

describe("manifest checks", () => {
  it("accepts a sound manifest", () => {
    expect(checkManifest(manifest()).documents).toHaveLength(2);
  });

  it.each([
    ["exclusions in another order", { excluded: ["native_grants", "socials_credentials", "calendar_authorization", "derived_caches"] }, "Manifest must declare every required portability exclusion in canonical order"],
    ["a parent-folder prefix", { roots: [{ id: "root-001", sourcePath: "/a", archivePrefix: "../x" }] }, "Archive path must be a safe relative path"],
    ["a duplicate root prefix", { roots: [{ id: "a", sourcePath: "/a", archivePrefix: "N" }, { id: "b", sourcePath: "/b", archivePrefix: "n" }], documents: [] }, "Duplicate root archive prefix"],
    ["a relative root source", { roots: [{ id: "a", sourcePath: "a", archivePrefix: "N" }], documents: [] }, "Root source path must be absolute"],
    ["an address not content-addressed", { documents: [{ sourcePath: "/home/a/Notes/P.md", rootId: "root-001", relativePath: "P.md", archivePath: "documents/x.md", bytes: 1, sha256: SHA }] }, "Document archive path must be content-addressed by its SHA-256"],
    ["a document of another kind", { documents: [{ sourcePath: "/home/a/Notes/P.txt", rootId: "root-001", relativePath: "P.txt", archivePath: `documents/${SHA}.md`, bytes: 1, sha256: SHA }] }, "Transfer documents must be Markdown"],
    ["an unknown root", { documents: [{ sourcePath: "/x/P.md", rootId: "root-009", relativePath: "P.md", archivePath: `documents/${SHA}.md`, bytes: 1, sha256: SHA }] }, "Document refers to an unknown root"],
  ])("refuses %s", (_, patch, message) => {
    expect(() => checkManifest(manifest(patch))).toThrow(message);
  });

  it("refuses a ghost that names a document by an archive path two documents share", () => {
    const twin = { ...(manifest().documents as Record<string, unknown>[])[0]!, sourcePath: "/home/a/Notes/Copy.md", relativePath: "Copy.md" };
    const ghost = { id: "g", kind: "file", originalPath: "/x", title: "x", reason: "excluded_from_transfer", resourceId: "r", documentArchivePath: `documents/${SHA}.md` };
    expect(() => checkManifest(manifest({ documents: [(manifest().documents as unknown[])[0], twin], ghosts: [ghost] }))).toThrow(
      "Ghost archive locator is ambiguous without a document source path",
    );
  });

  it("refuses a suggested folder name that is not one path component", () => {
    expect(() => checkInspection({ archiveRevision: "r", manifest: manifest(), appStateText: "{}", suggestedFolderName: "../up" })).toThrow(
      "Suggested folder name must be one safe path component",
    );
  });
});

describe("manifest layout checks", () => {
  const doc = (relativePath: string) => ({
    sourcePath: `/home/a/Notes/${relativePath}`, rootId: "root-001", relativePath, archivePath: `documents/${SHA}.md`, bytes: 5, sha256: SHA,
  });
  const project = { kind: "project", id: "p1", rootId: "root-001", relativeDirectory: "W -- Project" };
  const folder = { kind: "group", id: "g1", rootId: "root-001", relativeDirectory: "W -- Project/Ideas -- Folder", projectId: "p1" };
  const loose = { kind: "disconnected_group", id: "g2", rootId: "root-001", relativeDirectory: "Old — Group" };
  const companion = { rootId: "root-001", ownerRelativePath: "Plan.md", relativeDirectory: "Plan" };
  const sound = { hierarchy: [project, folder, loose], companions: [companion] };

  it("accepts Projects, their Folders, loose Folders and a document's companion, and keeps the inspection's other members", () => {
    const checked = checkManifest(manifest(sound));
    expect([checked.hierarchy, checked.companions]).toEqual([[project, folder, loose], [companion]]);
    const inspection = checkInspection({ archiveRevision: "r", manifest: manifest(sound), appStateText: "{}", suggestedFolderName: "Transfer", extra: 1 });
    expect(inspection.extra).toBe(1);
  });

  it.each([
    ["an unknown member", [{ ...project, colour: "red" }], "Hierarchy entry holds only kind, id, rootId, relativeDirectory and projectId"],
    ["an unknown kind", [{ ...project, kind: "board" }], "Hierarchy entry kind must be project, group or disconnected_group"],
    ["an id with surrounding space", [{ ...project, id: " p1" }], "Layout identifier has surrounding whitespace"],
    ["an id with a control character", [{ ...project, id: "p\u0001" }], "Layout identifier contains a control character"],
    ["an id of 513 bytes", [{ ...project, id: "é".repeat(256) + "x" }], "Layout identifier is too long"],
    ["an unknown root", [{ ...project, rootId: "root-009" }], "Hierarchy entry refers to an unknown root"],
    ["a directory leaving its root", [{ ...project, relativeDirectory: "../W -- Project" }], "Archive path must be a safe relative path"],
    ["a Project without its suffix", [{ ...project, relativeDirectory: "W" }], "Hierarchy directory must have a name ending in -- Project or — Project"],
    ["a Folder without its suffix", [project, { ...folder, relativeDirectory: "W -- Project/Ideas" }], "Hierarchy directory must have a name ending in -- Folder, — Folder, -- Group or — Group"],
    ["a disconnected Folder naming a Project", [project, { ...loose, projectId: "p1" }], "Only an active Folder may refer to a physical Project"],
    ["a Project naming a Project", [{ ...project, projectId: "p1" }], "Only an active Folder may refer to a physical Project"],
    ["one directory twice, in another case", [project, { ...project, id: "p2", relativeDirectory: "w -- Project" }], "Duplicate hierarchy directory"],
    ["one Project twice", [project, { ...project, relativeDirectory: "V -- Project" }], "Duplicate Project hierarchy identity"],
    ["one Folder id for an active and a loose Folder", [project, folder, { ...loose, id: "g1" }], "Duplicate Folder hierarchy identity"],
    ["a Folder away from its Project", [project, { ...folder, relativeDirectory: "Ideas -- Folder" }], "Folder hierarchy entry is not a direct child of its Project"],
    ["a Folder deeper inside its Project", [project, { ...folder, relativeDirectory: "W -- Project/A/Ideas -- Folder" }], "Folder hierarchy entry is not a direct child of its Project"],
    ["a Folder of an unknown Project", [{ ...folder, projectId: "p9" }], "Folder hierarchy entry is not a direct child of its Project"],
  ])("refuses a hierarchy with %s", (_, hierarchy, message) => {
    expect(() => checkManifest(manifest({ hierarchy }))).toThrow(message);
  });

  const documents = [doc("Plan.md"), doc("A -- Project.md"), doc("X.md"), doc("X.md/Sub.md"), doc("Plan/Conversations/c.md")];
  it.each([
    ["in format version 1", { formatVersion: 1 }, [companion]],
    ["with an unknown member", {}, [{ ...companion, owner: "x" }]],
    ["whose owner is not in the archive", {}, [{ ...companion, ownerRelativePath: "Gone.md", relativeDirectory: "Gone" }]],
    ["whose owner is not Markdown", {}, [{ ...companion, ownerRelativePath: "Plan.txt" }]],
    ["not beside its owner", {}, [{ ...companion, relativeDirectory: "Plans" }]],
    ["at a layout directory", { hierarchy: [{ ...project, relativeDirectory: "A -- Project" }] }, [{ ...companion, ownerRelativePath: "A -- Project.md", relativeDirectory: "A -- Project" }]],
    ["below a document", {}, [{ ...companion, ownerRelativePath: "X.md/Sub.md", relativeDirectory: "X.md/Sub" }]],
    ["claimed twice", {}, [companion, companion]],
    ["owned by a conversation of another companion", {}, [companion, { ...companion, ownerRelativePath: "Plan/Conversations/c.md", relativeDirectory: "Plan/Conversations/c" }]],
  ])("refuses a companion %s", (_, patch, companions) => {
    expect(checkManifest(manifest({ documents, companions: [companion] })).companions).toEqual([companion]);
    expect(() => checkManifest(manifest({ documents, ...patch, companions }))).toThrow("Invalid or colliding companion ownership relationship");
  });
});

describe("import mapping", () => {
  it("maps by the longest source and refuses one source with two destinations", () => {
    const mapping = new PathMapping();
    mapping.add("/a", "/x");
    mapping.add("/a/b", "/y");
    expect([mapping.map("/a/c.md"), mapping.map("/a/b/c.md"), mapping.map("/z")]).toEqual(["/x/c.md", "/y/c.md", null]);
    expect(() => mapping.add("/a", "/other")).toThrow("Transfer source has conflicting destinations: /a");
    expect(() => mapping.add("", "/x")).toThrow("Transfer path mappings require non-empty source and destination paths.");
  });

  it.each([
    ["a path that is a source", [["/a/b", "/y"]], "/a/b", "/y"],
    ["a sibling that only begins with a source's name", [["/a/b", "/y"]], "/a/bc/d.md", null],
    ["everything under the root folder", [["/", "/r"], ["/a", "/x"]], "/b/c.md", "/r/b/c.md"],
    ["the deeper source, whichever came first", [["/a/b/c", "/deep"], ["/a", "/x"]], "/a/b/c/d.md", "/deep/d.md"],
    ["a drive path in other letter case", [["C:\\Users\\A", "/x"]], "c:/users/a/Notes/n.md", "/x/Notes/n.md"],
    ["a drive root", [["D:/", "/d"]], "d:/Work/w.md", "/d/Work/w.md"],
    ["a network share in other letter case", [["//Server/Share", "/s"]], "//server/share/n.md", "/s/n.md"],
    ["a trailing slash on the path", [["/a", "/x"]], "/a/b/", "/x/b"],
    ["slashes doubled inside the path", [["/a", "/x"]], "/a//b.md", "/x/b.md"],
  ])("maps %s", (_, pairs, path, expected) => {
    const mapping = new PathMapping();
    for (const [source, destination] of pairs as [string, string][]) mapping.add(source, destination);
    expect(mapping.map(path)).toBe(expected);
  });

  it("rewrites the imported state to the new places and keeps only what the archive declares", () => {
    const checked = checkManifest(manifest({ hierarchy: [{ kind: "project", id: "w", rootId: "root-001", relativeDirectory: "W -- Project" }] }));
    const plan = planImport(checked, "/new", "Velmar Import");
    const decoded = decodeAppState(JSON.stringify({
      schemaVersion: 2,
      data: {
        projectLayout: {
          version: 1, migrationStatus: "organized", projects: [], fileGroups: [], activeProjectIds: [],
          disconnectedGroups: [{ id: "g", name: "W", folderPath: "/home/a/Notes/W -- Project", projectId: null, filePaths: ["/home/a/Notes/W -- Project/Todo.md", "/outside/Y.md"], createdAt: "2026-01-01T00:00:00.000Z" }],
        },
        activeFile: "/home/a/Notes/Plan.md",
        homeFolder: "/home/a/Notes",
        pinnedFiles: ["/home/a/Notes/Plan.md", "/home/a/Notes/Undeclared.md", "/outside/X.md"],
        backupFolder: "/home/a/Backups",
        lastBackupTime: "2026-01-01T00:00:00.000Z",
        backupSchedule: { enabled: true, frequency: "weekly" },
        fileTree: [{ type: "folder", path: "/home/a/Notes", name: "Notes", entryToken: "t", children: [
          { type: "file", path: "/home/a/Notes/Plan.md", name: "Plan.md", entryToken: "t" },
          { type: "file", path: "/home/a/Notes/photo.png", name: "photo.png" },
          { type: "folder", path: "/home/a/Notes/Empty", name: "Empty", children: [] },
        ] }],
        favoritesByScope: { __all__: ["/home/a/Notes/Plan.md", "/outside/X.md"], "project:w": ["/home/a/Notes/W -- Project/Todo.md"] },
        folderColors: { "/home/a/Notes/W -- Project": "#ff0000", "/home/a/Notes/Empty": "#00ff00", "/outside": "#0000ff" },
        autoLoadFileLinks: [{ key: "https://a.example", filePath: "/home/a/Notes/Plan.md" }, { key: "https://b.example", filePath: "/outside/X.md" }],
        sidebarLastFiles: { next: "/home/a/Notes/Plan.md", recent: "/outside/X.md" },
        collectionLastFiles: { "project:w": "/home/a/Notes/W -- Project/Todo.md", "group:g": "/home/a/Notes/Undeclared.md" },
        boards: [{ id: "board-default", name: "Board", columns: [{ id: "c", title: "C", filePaths: ["/home/a/Notes/Plan.md", "/outside/X.md"],
          taskRefs: [{ filePath: "/outside/X.md", taskId: "t" }], cardOrder: [{ filePath: "/home/a/Notes/Plan.md", kind: "file" }] }] }],
        inboxSnoozes: { "/home/a/Notes/Plan.md": 5, "/outside/X.md": 6 },
      },
    }));
    if (decoded.kind !== "current") throw new Error(JSON.stringify(decoded.diagnostics));
    const out = rewriteImportedState(decoded.data, checked, plan);
    const root = "/new/Velmar Import/Notes";
    expect(out.activeFile).toBe(`${root}/Plan.md`);
    expect(out.homeFolder).toBe(root);
    expect(out.pinnedFiles).toEqual([`${root}/Plan.md`]);
    expect(out.projectLayout!.disconnectedGroups[0]).toMatchObject({ folderPath: `${root}/W -- Project`, filePaths: [`${root}/W -- Project/Todo.md`] });
    // Disabled, with the user's frequency kept for when they switch it on again.
    expect([out.backupFolder, out.lastBackupTime, out.backupSchedule]).toEqual([null, null, { enabled: false, frequency: "weekly" }]);
    expect(out.fileTree).toEqual([{ type: "folder", path: root, name: "Notes", children: [{ type: "file", path: `${root}/Plan.md`, name: "Plan.md" }] }]);
    expect(out.favoritesByScope).toEqual({ __all__: [`${root}/Plan.md`], "project:w": [`${root}/W -- Project/Todo.md`] });
    expect(out.folderColors).toEqual({ [`${root}/W -- Project`]: "#ff0000" });
    expect(out.autoLoadFileLinks).toEqual([{ key: "https://a.example", filePath: `${root}/Plan.md` }]);
    expect(out.sidebarLastFiles).toEqual({ next: `${root}/Plan.md` });
    expect(out.collectionLastFiles).toEqual({ "project:w": `${root}/W -- Project/Todo.md` });
    expect(out.boards[0]!.columns[0]).toMatchObject({ filePaths: [`${root}/Plan.md`], taskRefs: [], cardOrder: [{ filePath: `${root}/Plan.md` }] });
    expect(out.inboxSnoozes).toEqual({ [`${root}/Plan.md`]: 5 });
  });

  it("asks before importing, counting placeholders and reconnecting links", () => {
    const ghosts = [
      { id: "g1", kind: "file", originalPath: "/home/a/Notes/Plan.md", title: "Plan", reason: "excluded_from_transfer", resourceId: "r1", documentSourcePath: "/home/a/Notes/W -- Project/Todo.md" },
      { id: "g2", kind: "app", originalPath: "/usr/bin/tool", title: "Tool", reason: "excluded_from_transfer", resourceId: "r2", documentSourcePath: "/home/a/Notes/Plan.md" },
    ];
    expect(importQuestion(checkManifest(manifest({ ghosts })))).toBe(
      "Import 2 Markdown files and the portable profile and settings?\n\n 1 linked local item becomes a Needs sync placeholder. 1 linked Markdown reference reconnects automatically. Your current library will not be overwritten, and Velmar will keep a recovery copy of its current settings before switching.",
    );
  });
});

describe("placeholders on a document's Resources after import", () => {
  const at = new Date("2026-01-01T00:00:00Z");
  const res = (id: string, type: Resource["type"], url: string): Resource => ({ id, type, title: id, url, createdAt: at });
  const ghost = (resourceId: string, kind: "file" | "app" | "folder", replacementPath?: string) => ({
    id: ghostId("/n/A.md", resourceId), documentPath: "/n/A.md", resourceId, originalPath: `/old/${resourceId}`, kind,
    title: `Old ${resourceId}`, reason: "excluded_from_transfer" as const, ...(replacementPath ? { replacementPath } : {}),
  });
  const resources = [res("f", "file", "/old/f"), res("d", "folder", "/old/d"), res("x", "app", "/old/x"), res("w", "website", "https://a.example/")];

  it("points replaced ones at the replacement, marks the rest, and leaves others alone", () => {
    const out = applyResourceGhosts("/n/A.md", resources, [ghost("f", "file", "/n/B.md"), ghost("d", "folder", "/n/Sub"), ghost("x", "app")]);
    expect(out.map((r) => [r.type, r.url, r.ghost ?? null])).toEqual([
      ["file", "/n/B.md", null],
      ["folder", "/n/Sub", null],
      ["app", "/old/x", { schemaVersion: 1, id: ghostId("/n/A.md", "x"), kind: "app", originalPath: "/old/x", title: "Old x", reason: "excluded_from_transfer" }],
      ["website", "https://a.example/", null],
    ]);
    expect(resources[2]!.ghost).toBeUndefined();
  });

  it("touches only the placeholders' own document and keeps untouched data as it was", () => {
    const ghosts = [ghost("f", "file")];
    const other = { resources };
    const map = resourceGhostView({ "/n/A.md": { resources }, "/n/Other.md": other }, ghosts);
    expect(map["/n/Other.md"]).toBe(other);
    expect(map["/n/A.md"]!.resources[0]!.ghost?.originalPath).toBe("/old/f");
    const none = { "/n/A.md": { resources } };
    expect(resourceGhostView(none, [])).toBe(none);
  });
});
