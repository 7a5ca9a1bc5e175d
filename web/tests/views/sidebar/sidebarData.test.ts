// @vitest-environment node
import { describe, expect, it } from "vitest";
import { folderExpanded, folderFilesShown, savedSearchFields } from "../../../src/model/sidebarLists";
import { visibilityFilter, type Group, type Project } from "../../../src/model/projectLayout";
import { folderContext, sidebarFolders } from "../../../src/views/sidebar/sidebarData";

describe("what the Folders list reads from the saved settings", () => {
  const folder = { id: "g", name: "Work", filePaths: ["/w/a.md", "/w/done.md"] };
  const settings = { groupsHideDone: true, fileGroups: [folder] };
  const loaded = { "/w/done.md": { todoDone: true } };

  it("keeps the document being renamed shown, and its Folder open, though Hide Done would hide it", () => {
    const idle = folderContext(settings, loaded, new Set(), null);
    expect(folderFilesShown(folder, idle)).toEqual(["/w/a.md"]);
    const renaming = folderContext(settings, loaded, new Set(), null, "/w/done.md");
    expect(folderFilesShown(folder, renaming)).toEqual(["/w/a.md", "/w/done.md"]);
    const state = { expanded: new Set<string>(), focused: null, searching: false, newFileIn: null };
    expect(folderExpanded(folder, { ...state, renaming: renaming.renaming })).toBe(true);
    expect(folderExpanded(folder, { ...state, renaming: idle.renaming })).toBe(false);
  });

  it.each<[string, unknown, string[]]>([
    ["every field when nothing is saved", undefined, ["name", "content", "notes", "tasks", "resources"]],
    ["the fields left on", { searchFields: { name: false, content: true, tasks: false } }, ["content", "notes", "resources"]],
    ["none when every switch is off", { searchFields: { name: false, content: false, notes: false, tasks: false, resources: false } }, []],
  ])("searches %s", (_name, filters, fields) => {
    expect([...savedSearchFields(filters)]).toEqual(fields);
  });
});

describe("the Folders the list shows", () => {
  const projects = [{ id: "p-a", name: "A", folderPath: "/l/A" }, { id: "p-b", name: "B", folderPath: "/l/B" }] as Project[];
  const fileGroups = [
    { id: "g-a", name: "In A", projectId: "p-a", folderPath: "/l/A/In A", filePaths: [] },
    { id: "g-b", name: "In B", projectId: "p-b", folderPath: "/l/B/In B", filePaths: [] },
  ] as Group[];
  const settings = { projects, fileGroups };
  const scope = visibilityFilter(projects, fileGroups, ["p-a"], "physical");
  it.each([
    ["the tab's own without a search", false, ["g-a"]],
    ["every Folder while a search runs", true, ["g-a", "g-b"]],
  ])("%s", (_, searching, ids) => {
    expect(sidebarFolders(settings, scope, ["p-a"], searching).folders.map((folder) => folder.id)).toEqual(ids);
  });
});
