// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { FileTreeNode } from "../../../src/model/appState/types";
import {
  addProjectLink,
  coveringProjects,
  filterGroups,
  filterTree,
  folderColor,
  inboxFiles,
  isVisible,
  newProject,
  physicalProject,
  physicalProjectOfTarget,
  projectIndex,
  projectRightPanelTabs,
  removeLinksUnder,
  selectedProjectsTabs,
  sortBySavedOrder,
  visibilityFilter,
  visibilityModeOf,
  withoutRedundantLinks,
  type LinkTarget,
} from "../../../src/model/projectLayout";
import { group, links, project } from "./fixtures";

const W = "/lib/W -- Project";
const H = "/lib/H -- Project";
const PLANS = `${W}/Plans -- Folder`;
const MISC = "/lib/Misc -- Folder";

const projects = [
  project("w", { folderPath: W }),
  project("h", { folderPath: H, links: links({ filePaths: [`${MISC}/m.md`], folderPaths: ["/other/docs"], groupIds: ["misc"] }) }),
  project("old", { groupIds: [], folderPaths: [], filePaths: ["/loose/l.md"] }),
];
const groups = [
  group("plans", { folderPath: PLANS, projectId: "w", filePaths: [`${PLANS}/a.md`, "/ext/x.md"] }),
  group("misc", { folderPath: MISC, projectId: null, filePaths: [`${MISC}/m.md`] }),
];

describe("owners of a path", () => {
  it.each([
    [`${W}/x.md`, "w", ["w"]],
    [`${PLANS}/a.md`, "w", ["w"]],
    [`${MISC}/m.md`, null, ["h"]],
    [`${MISC}/unlisted.md`, null, ["h"]], // through the linked Group's folder
    ["/other/docs/deep/q.md", null, ["h"]],
    ["/ext/x.md", null, ["w"]], // an external file listed by a Group of w
    ["/loose/l.md", null, ["old"]], // flat lists count when there are no links
    ["/lib/stray.md", null, []],
  ])("%s", (path, physical, covering) => {
    expect(physicalProject(path, projects, groups)).toBe(physical);
    expect(coveringProjects(path, projects, groups).sort()).toEqual(covering);
    const index = projectIndex(projects, groups);
    expect(index.physicalProjectId(path)).toBe(physical);
    expect(index.effectiveProjectIds(path).sort()).toEqual(covering);
  });

  it("gives no physical owner to a path inside the folders of two Projects", () => {
    const nested = [...projects, project("inner", { folderPath: `${W}/Inner` })];
    expect(physicalProject(`${W}/Inner/a.md`, nested, groups)).toBeNull();
  });

  it("treats an external path as external only while the layout has roots", () => {
    expect(projectIndex(projects, groups).externalGroupProjectIds("/ext/x.md")).toEqual(["w"]);
    expect(projectIndex([], [group("g", { projectId: "w", filePaths: ["/ext/x.md"] })]).externalGroupProjectIds("/ext/x.md")).toEqual([]);
  });

  it.each([
    [{ groupId: "plans" }, "w"],
    [{ groupId: "misc" }, null],
    [{ groupId: "gone" }, null],
    [{ folderPath: PLANS }, "w"],
    [{ filePath: `${H}/f.md` }, "h"],
  ] as [LinkTarget, string | null][])("physicalProjectOfTarget(%j) is %j", (target, expected) => {
    expect(physicalProjectOfTarget(target, projects, groups)).toBe(expected);
  });
});

describe("links", () => {
  it.each([
    ["a file already in the Project's folder", "w", { filePath: `${W}/x.md` }],
    ["a Group that lies in the Project", "w", { groupId: "plans" }],
    ["a file already linked", "h", { filePath: `${MISC}/m.md` }],
    ["a file under a linked folder", "h", { filePath: "/other/docs/z.md" }],
  ] as [string, string, LinkTarget][])("does not add %s", (_, id, target) => {
    const result = addProjectLink(projects, [id], target, groups);
    expect(result.find((p) => p.id === id)).toBe(projects.find((p) => p.id === id));
  });

  it("adds to links and mirrors the list in the flat field", () => {
    const [, h] = addProjectLink(projects, ["h"], { filePath: `${W}/x.md` }, groups);
    expect(h!.links!.filePaths).toEqual([`${MISC}/m.md`, `${W}/x.md`]);
    expect(h!.filePaths).toEqual(h!.links!.filePaths);
  });

  it("extends the flat list of a Project without links and leaves unchosen ones alone", () => {
    const result = addProjectLink(projects, ["old"], { groupId: "plans" }, groups);
    expect(result[2]).toEqual({ ...projects[2], groupIds: ["plans"] });
    expect(result[2]!.links).toBeUndefined();
    expect(result[0]).toBe(projects[0]);
  });

  it("drops links to things that lie in the Project itself", () => {
    const h = project("h", { folderPath: H, links: links({ filePaths: [`${H}/own.md`, "/else.md"], folderPaths: [`${H}/sub`], groupIds: ["misc", "inH"] }) });
    const all = [h];
    const gs = [...groups, group("inH", { folderPath: `${H}/In -- Folder`, projectId: "h" })];
    expect(withoutRedundantLinks(h, all, gs).links).toEqual(links({ filePaths: ["/else.md"], groupIds: ["misc"] }));
  });

  it("removes linked folders and files under a deleted path and keeps untouched Projects", () => {
    const result = removeLinksUnder(projects, "/other");
    expect(result[1]!.links!.folderPaths).toEqual([]);
    expect(result[1]!.links!.filePaths).toEqual([`${MISC}/m.md`]);
    expect(result[0]).toBe(projects[0]);
    expect(result[2]).toBe(projects[2]);
    expect(removeLinksUnder(projects, "/loose/l.md")[2]!.filePaths).toEqual([]);
  });
});

describe("visibility", () => {
  it.each([
    // active, mode, path, visible
    [[], "physical", "/anything/at/all.md", true],
    [[], "additive", "/anything/at/all.md", true],
    [["w"], "physical", `${W}/x.md`, true],
    [["w"], "physical", `${PLANS}/a.md`, true],
    [["w"], "physical", "/ext/x.md", true],
    [["w"], "physical", `${MISC}/m.md`, false],
    [["h"], "physical", `${MISC}/m.md`, false], // linked, but lying elsewhere
    [["h"], "additive", `${MISC}/m.md`, true],
    [["h"], "additive", `${MISC}/other.md`, true], // in the linked Group's folder
    [["h"], "additive", "/other/docs/sub/q.md", true],
    [["h"], "additive", "/other/docsx/q.md", false],
    [["h"], "additive", `${W}/x.md`, false],
    [["w", "h"], "physical", `${H}/any.md`, true],
    [["gone"], "additive", `${W}/x.md`, false],
  ] as const)("active %j in mode %s: %s visible is %s", (active, mode, path, visible) => {
    expect(isVisible(path, visibilityFilter(projects, groups, active, mode))).toBe(visible);
  });

  it.each([
    ["organized", "physical"],
    ["pending", "additive"],
    [undefined, "additive"],
  ])("a layout %s uses mode %s", (status, mode) => {
    expect(visibilityModeOf(status ? { migrationStatus: status } : undefined)).toBe(mode);
  });

  const file = (path: string): FileTreeNode => ({ name: path.split("/").pop()!, path, type: "file" });
  const folder = (path: string, children: FileTreeNode[]): FileTreeNode => ({ name: path.split("/").pop()!, path, type: "folder", children });
  const tree = [folder("/lib", [folder(W, [file(`${W}/x.md`), folder(PLANS, [file(`${PLANS}/a.md`)])]), folder(MISC, [file(`${MISC}/m.md`)]), file("/lib/top.md")])];

  it("filters a tree, returning unchanged branches as they were", () => {
    const result = filterTree(tree, visibilityFilter(projects, groups, ["w"], "physical"));
    expect(result[0]!.children!.map((node) => node.path)).toEqual([W]);
    expect(result[0]!.children![0]).toBe(tree[0]!.children![0]);
    expect(filterTree(tree, visibilityFilter(projects, groups, [], "physical"))).toBe(tree);
  });

  it("keeps counted Groups and Groups listing a visible file, with only visible files", () => {
    const result = filterGroups(groups, visibilityFilter(projects, groups, ["h"], "physical"));
    expect(result).toEqual([]);
    const additive = filterGroups(groups, visibilityFilter(projects, groups, ["h"], "additive"));
    expect(additive.map((g) => g.id)).toEqual(["misc"]);
    const withW = filterGroups([{ ...groups[1]!, filePaths: [`${MISC}/m.md`, `${W}/x.md`] }], visibilityFilter(projects, groups, ["w"], "physical"));
    expect(withW).toEqual([{ ...groups[1], filePaths: [`${W}/x.md`] }]);
  });
});

describe("Inbox, saved order, colours and tabs", () => {
  const tree: FileTreeNode[] = [
    {
      name: "lib", path: "/lib", type: "folder", children: [
        {
          name: "Inbox", path: "/lib/Inbox", type: "folder", children: [
            { name: "a.md", path: "/lib/Inbox/a.md", type: "file" },
            { name: "B.MARKDOWN", path: "/lib/Inbox/B.MARKDOWN", type: "file" },
            { name: ".hidden.md", path: "/lib/Inbox/.hidden.md", type: "file" },
            { name: "pic.png", path: "/lib/Inbox/pic.png", type: "file" },
            { name: "listed.md", path: "/lib/Inbox/listed.md", type: "file" },
            { name: "linked.md", path: "/lib/Inbox/linked.md", type: "file" },
            { name: "deep", path: "/lib/Inbox/deep", type: "folder", children: [{ name: "d.md", path: "/lib/Inbox/deep/d.md", type: "file" }] },
          ],
        },
        { name: "Backlog", path: "/lib/Backlog", type: "folder", children: [{ name: "later.md", path: "/lib/Backlog/later.md", type: "file" }] },
      ],
    },
  ];
  const gs = [group("g", { filePaths: ["/lib/Inbox/listed.md"] })];
  const ps = [project("p", { links: links({ filePaths: ["/lib/Inbox/linked.md"] }) })];

  it.each([
    ["inbox", ["/lib/Inbox/a.md", "/lib/Inbox/B.MARKDOWN"]],
    ["backlog", ["/lib/Backlog/later.md"]],
  ] as const)("lists the loose Markdown files of the %s", (which, expected) => {
    expect(inboxFiles(tree, "/lib", gs, ps, which).map((node) => node.path)).toEqual(expected);
  });

  it("puts saved files first in saved order, then the rest as given", () => {
    expect(sortBySavedOrder(["/a", "/b", "/c", "/d"], ["/c", "/x", "/a"])).toEqual(["/c", "/a", "/b", "/d"]);
    expect(sortBySavedOrder([{ path: "/a" }, { path: "/b" }], ["/b"])).toEqual([{ path: "/b" }, { path: "/a" }]);
  });

  it.each([
    ["/lib/A/B/c.md", "#222"],
    ["/lib/A/c.md", "#111"],
    ["/lib/AB/c.md", ""],
    ["/lib/A", "#111"],
  ])("folderColor(%s) is %j", (path, color) => {
    expect(folderColor(path, { "/lib/A": "#111", "/lib/A/B": "#222" })).toBe(color);
  });

  it.each([
    [undefined, ["notes", "tasks", "resources", "socials"]],
    [["tasks", "socials"], ["notes", "resources"]],
    [["notes", "tasks", "resources", "socials"], ["notes", "tasks", "resources", "socials"]],
  ] as const)("right-panel tabs hiding %j", (hidden, tabs) => {
    expect(projectRightPanelTabs({ hiddenRightPanelTabs: hidden ? [...hidden] : undefined })).toEqual(tabs);
  });

  it.each([
    ["no Project selected", [], null],
    ["a selected id no Project has", ["gone"], null],
    ["one Project's own tools", ["a"], ["tasks", "socials"]],
    ["every tool a selected Project uses, in tab order", ["a", "b"], ["notes", "tasks", "socials"]],
    ["all four for a Project that hides none", ["c"], ["notes", "tasks", "resources", "socials"]],
  ] as const)("the right-panel tabs of the selection: %s", (_case, selected, tabs) => {
    const projects = [
      { id: "a", hiddenRightPanelTabs: ["notes", "resources"] as const },
      { id: "b", hiddenRightPanelTabs: ["tasks", "resources", "socials"] as const },
      { id: "c" },
    ].map((p) => ({ ...p, hiddenRightPanelTabs: p.hiddenRightPanelTabs ? [...p.hiddenRightPanelTabs] : undefined }));
    expect(selectedProjectsTabs(projects, selected)).toEqual(tabs);
  });

  it("makes a new Project with empty links and lists", () => {
    expect(newProject("project-1", "Work", "2026-01-01T00:00:00.000Z")).toEqual({
      id: "project-1", name: "Work", createdAt: "2026-01-01T00:00:00.000Z",
      links: links({}), groupIds: [], folderPaths: [], filePaths: [],
    });
  });
});
