import { describe, expect, it } from "vitest";
import { tabViewDocument } from "../../src/app/tabViewFollow";

const project = { id: "p1", name: "Launch", createdAt: "", folderPath: "/w/P", overviewFile: "Launch.md", groupIds: [], folderPaths: [], filePaths: [] };
const base = {
  projects: [project, { ...project, id: "p2", name: "Other", folderPath: "/w/Q", overviewFile: undefined }],
  fileTree: [
    {
      name: "P", path: "/w/P", type: "folder",
      children: [
        { name: "Launch.md", path: "/w/P/Launch.md", type: "file" },
        { name: "loose.md", path: "/w/P/loose.md", type: "file" },
      ],
    },
  ],
  fileGroups: [{ id: "g1", name: "Notes", folderPath: "/w/P/Notes", projectId: "p1", filePaths: ["/w/P/Notes/secret.mdlock", "/w/P/Notes/a.md", "/w/P/Notes/b.md"], createdAt: "" }],
};
const oneProject = { key: "p1", label: "Launch", projectIds: ["p1"] };

describe("the document a Folder or Project view moves to when the tab changes", () => {
  it.each([
    ["the file view stays where it is", { editorView: "file" }, oneProject, null],
    ["the Project view starts at the Project's first document, its Overview", { editorView: "project" }, oneProject, "/w/P/Launch.md"],
    ["the Folder view takes only documents inside the Project's Folders, locked ones left out", { editorView: "folder" }, oneProject, "/w/P/Notes/a.md"],
    ["the Project's remembered document wins when the view lists it", { editorView: "folder", collectionLastFiles: { "project:p1": "/w/P/Notes/b.md" } }, oneProject, "/w/P/Notes/b.md"],
    ["a remembered document the view does not list is passed over", { editorView: "folder", collectionLastFiles: { "project:p1": "/w/P/loose.md" } }, oneProject, "/w/P/Notes/a.md"],
    ["a tab of several Projects is not followed", { editorView: "project" }, { key: "__and__", label: "Launch + Other", projectIds: ["p1", "p2"] }, null],
    ["a Project with nothing to show is not followed", { editorView: "folder" }, { key: "p2", label: "Other", projectIds: ["p2"] }, null],
  ] as const)("%s", (_what, settings, tab, expected) => {
    expect(tabViewDocument({ ...base, ...settings }, { ...tab, projectIds: [...tab.projectIds] })).toBe(expected);
  });
});
