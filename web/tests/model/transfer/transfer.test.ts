// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { AppStateData } from "../../../src/model/appState";
import type { Resource } from "../../../src/model/documents";
import {
  applyResourceGhosts, archivePrefixes, isAppBundlePath, isInsideOrSame, isSafeArchivePath, checkInspection, documentGhosts, exportCompleteText, ghostId, ghostsByResource, linkedMarkdown, importQuestion,
  referencedMarkdownPaths, resourceGhostView, sortedPaths, sourceRoots, standaloneMarkdownPaths, transferPath,
} from "../../../src/model/transfer";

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
    const state = {
      activeFile: "/h/Lib/A.md", pinnedFiles: ["/elsewhere/B.markdown", "/h/Lib/img.png", "/h/Lib/A.md"], recentFiles: ["/r/R.md"],
      fileTree: [{ type: "folder", path: "/h/Lib/", name: "Lib", children: [{ type: "file", path: "/h/Lib/C.MD", name: "C.MD" }, { type: "file", path: "/h/Lib/A.md", name: "A.md" }] }],
    } as unknown as AppStateData;
    const paths = referencedMarkdownPaths(state);
    // Once each, in the order the state names them; the export sorts what it reads.
    expect(paths).toEqual(["/h/Lib/A.md", "/h/Lib/C.MD", "/elsewhere/B.markdown"]);
    expect(standaloneMarkdownPaths(paths, [{ id: "root-001", sourcePath: "/h/Lib", archivePrefix: "Lib" }])).toEqual(["/elsewhere/B.markdown"]);
  });

  it.each<[string, string[], string[], string[]]>([
    ["a plain root: itself, below it, and a sibling sharing its start", ["/h/Lib"], ["/h/Lib", "/h/Lib/A.md", "/h/Lib/x/B.md", "/h/Library/C.md", "/h/Li.md"], ["/h/Li.md", "/h/Library/C.md"]],
    ["the file system's root holds everything", ["/"], ["/a.md", "/b/c.md"], []],
    ["a drive root, in any case", ["C:/"], ["c:/Notes/A.md", "C:/B.md", "D:/C.md"], ["D:/C.md"]],
    ["drive paths match in any case, plain ones exactly", ["C:/Users/Me", "/h/Lib"], ["c:/users/me/A.md", "C:\\Users\\Me\\B.md", "/H/Lib/C.md", "/h/Lib/D.md"], ["/H/Lib/C.md"]],
    ["a network share in any case, beside another", ["//Srv/Share", "//srv/other/"], ["//srv/share/A.md", "//SRV/Shared/B.md", "//srv/other/C.md"], ["//SRV/Shared/B.md"]],
    ["no roots: every path, sorted", [], ["/z.md", "/a.md"], ["/a.md", "/z.md"]],
  ])("keeps as standalone the paths outside every root: %s", (_name, rootPaths, paths, standalone) => {
    const roots = rootPaths.map((sourcePath, i) => ({ id: `root-${i + 1}`, sourcePath, archivePrefix: `R${i + 1}` }));
    expect(standaloneMarkdownPaths(paths, roots)).toEqual(standalone);
    // The same as asking each root whether it holds the path.
    expect(standaloneMarkdownPaths(paths, roots)).toEqual(paths.filter((path) => !rootPaths.some((root) => isInsideOrSame(path, root))).sort());
  });

  it.each<[string, string[]]>([
    ["none", []],
    ["one", ["/a.md"]],
    ["in order", ["/a/1.md", "/a/2.md", "/b.md"]],
    ["reversed", ["/c.md", "/b.md", "/a.md"]],
    ["in order but the last", ["/a.md", "/b.md", "/c.md", "/B.md"]],
    ["out of order only at the start", ["/b.md", "/a.md", "/c.md"]],
    ["by code units, not code points or case", ["/\uFF5E.md", "/\u{1F600}.md", "/a.md", "/A.md", "/\u00E9.md"]],
    ["a name and a longer one it starts", ["/a/b.md", "/a/b.md/c.md", "/a/b"]],
  ])("sorts paths exactly as sort() does: %s", (_name, paths) => {
    expect(sortedPaths(new Set(paths))).toEqual([...paths].sort());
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

  it.each([
    ["C:\\Notes\\", "C:/Notes"], ["C:/", "C:/"], ["C:\\", "C:/"], ["/a//", "/a"], ["/", "/"], ["//", "/"], ["", ""],
    ["/a/b.md", "/a/b.md"], ["notes\\b.md", "notes/b.md"], ["//server/share/", "//server/share"], ["/a\\", "/a"],
    // Mixed separators, dot segments and other scripts: only separators and trailing slashes change.
    ["C:\\a/b\\c.md", "C:/a/b/c.md"], ["/a/./b/../c.md", "/a/./b/../c.md"], ["/a/../", "/a/.."], ["/Ünïcode/ノート.md/", "/Ünïcode/ノート.md"],
  ])("reads %j as %j: backslashes as separators, trailing slashes dropped, roots kept", (path, form) => {
    expect(transferPath(path)).toBe(form);
  });

  it.each([
    ["/Applications/Tool.app", true], ["/Apps/Tool.app/Contents/n.md", true], ["C:\\Tool.app\\n.md", true], ["/a/Tool.app/", true],
    ["/a/my.app.md", false], ["/a/.application/n.md", false], ["/a/n.md", false],
    // As the core counts them: the extension in any case, never a hidden folder named ".app".
    ["/Apps/Tool.APP/n.md", true], ["C:\\Tool.App", true], ["/a/..app/n.md", true], ["/a/.app/n.md", false], ["/a/.APP", false], [".app/n.md", false],
  ])("counts %j as inside an application bundle: %s", (path, bundle) => {
    expect(isAppBundlePath(path)).toBe(bundle);
  });
});

describe("the inspection answer", () => {
  const sound = { archiveRevision: "r", appStateLayoutText: "{}", suggestedFolderName: "Transfer", documentCount: 2, placeholderCount: 1, reconnectingCount: 1 };

  it.each<[string, Record<string, unknown>, string]>([
    ["a folder name leaving its folder", { suggestedFolderName: "../up" }, "Suggested folder name must be one safe path component"],
    ["a folder name with a slash", { suggestedFolderName: "a/b" }, "Suggested folder name must be one safe path component"],
    ["no revision", { archiveRevision: "" }, "Archive revision is missing"],
    ["no app state", { appStateLayoutText: undefined }, "Archive app state is missing"],
    ["a count that is no whole number", { documentCount: 1.5 }, "Inspection answer needs whole document and placeholder counts"],
    ["a negative count", { placeholderCount: -1 }, "Inspection answer needs whole document and placeholder counts"],
  ])("refuses %s", (_, patch, message) => {
    expect(() => checkInspection({ ...sound, ...patch })).toThrow(message);
  });

  it("asks before importing, counting placeholders and reconnecting links", () => {
    expect(importQuestion(checkInspection(sound))).toBe(
      "Import 2 Markdown files and the portable profile and settings?\n\n 1 linked local item becomes a Needs sync placeholder. 1 linked Markdown reference reconnects automatically. Your current library will not be overwritten, and Velmar will keep a recovery copy of its current settings before switching.",
    );
    expect(importQuestion(checkInspection({ ...sound, documentCount: 1, placeholderCount: 0, reconnectingCount: 2 }))).toMatch(
      /^Import 1 Markdown file and .*\n\n 0 linked local items become Needs sync placeholders\. 2 linked Markdown references reconnect automatically\./,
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
