// @vitest-environment node
import { describe, expect, it } from "vitest";
import { disconnectedShown, folderCount, folderExpanded, folderFilesShown, foldersShown, splitLinkedFolders, type FolderContext, type FolderEntry } from "../../../src/model/sidebarLists";

const work: FolderEntry = { id: "g-work", name: "Work", filePaths: ["/w/done.md", "/w/board.md", "/w/inbox.md", "/w/fav.md", "/w/plain.md"] };
const home: FolderEntry = { id: "g-home", name: "Home", filePaths: ["/h/budget.md", "/h/garden.md"] };
const noFilters = { hideDone: false, hideBoardFiles: false, hideInboxFiles: false, hideFavorites: false };
const context = (over: Partial<FolderContext> = {}): FolderContext => ({
  filters: noFilters,
  isDone: (p) => p === "/w/done.md",
  onBoard: (p) => p === "/w/board.md",
  inInbox: (p) => p === "/w/inbox.md",
  isFavorite: (p) => p === "/w/fav.md",
  renaming: null,
  search: null,
  ...over,
});

describe("a Folder's documents", () => {
  it.each([
    ["hideDone", "/w/done.md"],
    ["hideBoardFiles", "/w/board.md"],
    ["hideInboxFiles", "/w/inbox.md"],
    ["hideFavorites", "/w/fav.md"],
  ] as const)("%s hides %s", (filter, hidden) => {
    const shown = folderFilesShown(work, context({ filters: { ...noFilters, [filter]: true } }));
    expect(shown).toEqual(work.filePaths.filter((p) => p !== hidden));
  });

  it("keeps the document being renamed, and a done document while searching", () => {
    const all = { hideDone: true, hideBoardFiles: true, hideInboxFiles: true, hideFavorites: true };
    expect(folderFilesShown(work, context({ filters: all, renaming: "/w/board.md" }))).toEqual(["/w/board.md", "/w/plain.md"]);
    const search = { query: "done", matched: new Set(["/w/done.md"]), byName: true };
    expect(folderFilesShown(work, context({ filters: all, search }))).toEqual(["/w/done.md"]);
  });

  it("shows every document of a Folder whose name matched the search", () => {
    const search = { query: "HOM", matched: new Set<string>(), byName: true };
    expect(folderFilesShown(home, context({ search }))).toEqual(home.filePaths);
    expect(folderFilesShown(home, context({ search: { ...search, byName: false } }))).toEqual([]);
  });
});

describe("the Folders shown", () => {
  it("shows only the focused Folder, and while searching those matched by name or holding a match", () => {
    expect(foldersShown([work, home], context(), "g-home")).toEqual([home]);
    expect(foldersShown([work, home], context({ search: { query: "wor", matched: new Set(), byName: true } }), null)).toEqual([work]);
    expect(foldersShown([work, home], context({ search: { query: "x", matched: new Set(["/h/garden.md"]), byName: true } }), null)).toEqual([home]);
  });

  it("opens a Folder when it is expanded, focused, searched, holds the new-file row or the renamed document", () => {
    const closed = { expanded: new Set<string>(), focused: null, searching: false, newFileIn: null, renaming: null };
    expect(folderExpanded(work, closed)).toBe(false);
    expect(folderExpanded(work, { ...closed, expanded: new Set(["g-work"]) })).toBe(true);
    expect(folderExpanded(work, { ...closed, focused: "g-work" })).toBe(true);
    expect(folderExpanded(work, { ...closed, searching: true })).toBe(true);
    expect(folderExpanded(work, { ...closed, newFileIn: "g-work" })).toBe(true);
    expect(folderExpanded(work, { ...closed, renaming: "/w/plain.md" })).toBe(true);
  });

  it.each([
    [3, 5, false, { count: 5, title: "5 files" }],
    [3, 5, true, { count: 3, title: "3 visible of 5 files" }],
    [1, 1, false, { count: 1, title: "1 file" }],
    [0, 1, true, { count: 0, title: "0 visible of 1 file" }],
  ])("count of %i shown of %i (count visible %s)", (shown, total, visible, expected) => {
    expect(folderCount(shown, total, visible)).toEqual(expected);
  });
});

describe("linked and disconnected Folders", () => {
  const projects = [{ id: "p-a", name: "Alpha" }, { id: "p-b", name: "Beta" }];
  const own = { ...work, projectId: "p-a" };
  const fromBeta = { ...home, projectId: "p-b" };
  const rootLevel = { id: "g-root", name: "Loose", filePaths: [], projectId: null };

  it("splits the tab's Folders from those linked in, labelled with their own Project or Velmar", () => {
    const split = splitLinkedFolders([own, fromBeta, rootLevel], ["p-a"], projects);
    expect(split.own.map((folder) => folder.id)).toEqual(["g-work"]);
    expect(split.linked.map((entry) => [entry.folder.id, entry.source])).toEqual([["g-home", "Beta"], ["g-root", "Velmar"]]);
  });

  it("counts nothing as linked while no Project is in the tab", () => {
    expect(splitLinkedFolders([own, fromBeta], [], projects)).toEqual({ own: [own, fromBeta], linked: [] });
  });

  it.each([
    ["all of them normally", null, null, ["Work", "Home"]],
    ["none while a Folder is focused", null, "g-work", []],
    ["only those whose name matches while searching", "hom", null, ["Home"]],
  ] as const)("shows disconnected Folders: %s", (_what, query, focused, names) => {
    const search = query === null ? null : { query, matched: new Set(["/w/plain.md"]), byName: true };
    expect(disconnectedShown([work, home], context({ search }), focused).map((folder) => folder.name)).toEqual(names);
  });
});
