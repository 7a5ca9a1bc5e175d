// @vitest-environment node
import { describe, expect, it } from "vitest";
import * as edits from "../../../src/views/contextMenus/listEdits";
import { IDEAS, LOOSE, NOTES, week } from "./fixtures";

describe("sidebar list edits", () => {
  const state = { pinnedFiles: ["/a.md", "/b.md"], favoriteFiles: [], recentFiles: ["/a.md", "/b.md", "/c.md"], nextFiles: ["/a.md", "/b.md", "/c.md"] };

  it.each([
    ["pins the missing paths at the end", () => edits.setInList(state, "pinnedFiles", ["/c.md", "/a.md", "/c.md"], true), "pinnedFiles", ["/a.md", "/b.md", "/c.md"]],
    ["unpins", () => edits.setInList(state, "pinnedFiles", ["/a.md"], false), "pinnedFiles", ["/b.md"]],
    ["removes from Recent", () => edits.setInList(state, "recentFiles", ["/a.md", "/c.md"], false), "recentFiles", ["/b.md"]],
    ["moves to the top of Next in the given order", () => edits.addToNext(state, ["/c.md", "/new.md"], "top"), "nextFiles", ["/c.md", "/new.md", "/a.md", "/b.md"]],
    ["moves to the bottom of Next", () => edits.addToNext(state, ["/a.md"], "bottom"), "nextFiles", ["/b.md", "/c.md", "/a.md"]],
    ["removes from Next", () => edits.removeFromNext(state, ["/b.md"]), "nextFiles", ["/a.md", "/c.md"]],
  ])("%s", (_, run, key, expected) => {
    const before = structuredClone(state);
    expect(run()[key]).toEqual(expected);
    expect(state).toEqual(before);
  });

  it.each([
    ["pinning what is pinned", () => edits.setInList(state, "pinnedFiles", ["/a.md"], true)],
    ["unfavouriting what is not a favourite", () => edits.setFavorite(state, ["/a.md"], false)],
    ["putting Next's first file on top", () => edits.addToNext(state, ["/a.md"], "top")],
  ])("%s returns the same record", (_, run) => {
    expect(run()).toBe(state);
  });
});

describe("favourites", () => {
  it.each([
    ["start the All projects scope from nothing", {}, ["/x.md"], true, { __all__: ["/x.md"] }],
    ["carry a legacy flat list into the scope", { favoriteFiles: ["/a.md"] }, ["/x.md"], true, { __all__: ["/a.md", "/x.md"] }],
    ["keep the other scopes", { favoritesByScope: { __all__: ["/a.md"], p1: ["/p.md"] } }, ["/a.md"], false, { __all__: [], p1: ["/p.md"] }],
  ])("%s", (_, state, paths, present, expected) => {
    expect(edits.setFavorite(state, paths, present).favoritesByScope).toEqual(expected);
  });

  it("reads the scope once favourites are kept by scope, else the legacy list", () => {
    expect(edits.allFavorites({ favoriteFiles: ["/old.md"], favoritesByScope: { __all__: ["/new.md"] } })).toEqual(["/new.md"]);
    expect(edits.allFavorites({ favoriteFiles: ["/old.md"] })).toEqual(["/old.md"]);
  });
});

describe("folder and Folder edits", () => {
  const state = { folderColors: { "/lib/A": "#E06C75" }, fileGroups: [NOTES, IDEAS, LOOSE] };

  it("sets and clears a folder colour", () => {
    expect(edits.setFolderColor(state, "/lib/B", "#98C379").folderColors).toEqual({ "/lib/A": "#E06C75", "/lib/B": "#98C379" });
    expect(edits.setFolderColor(state, "/lib/A", null).folderColors).toEqual({});
    expect(edits.setFolderColor(state, "/lib/A", "#E06C75")).toBe(state);
  });

  it("toggles a file's membership and removes files from a Folder", () => {
    const added = edits.toggleFolderMembership(state, IDEAS.id, "/x.md");
    expect((added.fileGroups as typeof state.fileGroups)[1]!.filePaths).toEqual(["/lib/Ideas/i.md", "/x.md"]);
    const removed = edits.toggleFolderMembership(added, IDEAS.id, "/x.md");
    expect((removed.fileGroups as typeof state.fileGroups)[1]!.filePaths).toEqual(["/lib/Ideas/i.md"]);
    const without = edits.removeFromFolder(state, NOTES.id, ["/lib/Alpha/Notes/a.md", "/lib/Alpha/Notes/c.md"]);
    expect((without.fileGroups as typeof state.fileGroups)[0]!.filePaths).toEqual(["/lib/Alpha/Notes/b.md"]);
    expect(edits.removeFromFolder(state, NOTES.id, ["/nowhere.md"])).toBe(state);
  });

  it("colours a Folder and clears its colour", () => {
    const coloured = edits.setCollectionColor(state, IDEAS.id, "#61AFEF");
    expect((coloured.fileGroups as typeof state.fileGroups)[1]).toMatchObject({ color: "#61AFEF" });
    const cleared = edits.setCollectionColor(coloured, IDEAS.id, null);
    expect("color" in (cleared.fileGroups as Record<string, unknown>[])[1]!).toBe(false);
  });

  it.each([
    [NOTES.id, 1, [IDEAS.id, NOTES.id, LOOSE.id]],
    [LOOSE.id, -1, [NOTES.id, LOOSE.id, IDEAS.id]],
    [NOTES.id, -1, null],
    [LOOSE.id, 1, null],
  ] as const)("moves %s by %i", (id, delta, expected) => {
    const moved = edits.moveCollection(state, id, delta);
    if (expected === null) expect(moved).toBe(state);
    else expect((moved.fileGroups as typeof state.fileGroups).map((folder) => folder.id)).toEqual(expected);
  });
});

describe("undated week edits", () => {
  it("toggles a file on a day", () => {
    const state = { plannerAssignments: week({ Monday: { filePaths: ["/a.md"] } }) };
    const added = edits.togglePlannedFile(state, "/b.md", "Monday");
    expect((added.plannerAssignments as ReturnType<typeof week>)[0]!.filePaths).toEqual(["/a.md", "/b.md"]);
    const removed = edits.togglePlannedFile(added, "/a.md", "Monday");
    expect((removed.plannerAssignments as ReturnType<typeof week>)[0]!.filePaths).toEqual(["/b.md"]);
    // The other days stay the same objects.
    expect((removed.plannerAssignments as unknown[])[1]).toBe(state.plannerAssignments[1]);
  });

  it("toggles a collection on a day and removes it from every day", () => {
    const state = { plannerAssignments: week({ Friday: { collections: [{ id: "x", kind: "group", targetId: IDEAS.id }] } }) };
    const added = edits.togglePlannedCollection(state, "group", IDEAS.id, "Monday");
    const days = added.plannerAssignments as ReturnType<typeof week>;
    expect(days[0]!.collections).toEqual([{ id: `group:${IDEAS.id}:Monday`, kind: "group", targetId: IDEAS.id }]);
    const off = edits.togglePlannedCollection(added, "group", IDEAS.id, "Friday");
    expect((off.plannerAssignments as ReturnType<typeof week>)[4]!.collections).toBeUndefined();
    const gone = edits.removeCollectionFromPlanner(added, "group", IDEAS.id);
    expect((gone.plannerAssignments as ReturnType<typeof week>).every((day) => day.collections === undefined)).toBe(true);
    expect(edits.removeCollectionFromPlanner(gone, "group", IDEAS.id)).toBe(gone);
  });
});
