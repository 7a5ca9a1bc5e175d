// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { FileTreeNode } from "../../../src/model/appState/types";
import {
  currentFilter,
  effectiveSectionSettings,
  filterCombineMode,
  filterKeyOf,
  hideInView,
  isViewNarrowed,
  MAX_CUSTOM_SCOPES,
  projectFolderFiles,
  rememberPanelView,
  resolvePanelView,
  sectionSettingsFor,
  showInView,
  sidebarSectionOrder,
  unavailableText,
  visiblePaths,
  type SectionSettings,
} from "../../../src/views/planner";
import type { Group, Project } from "../../../src/model/projectLayout";

describe("sidebar sections", () => {
  it.each([
    [undefined, ["pinned", "favorites", "recent", "next"]],
    [["next", "bogus", "next", "recent"], ["next", "recent", "pinned", "favorites"]],
    ["next", ["pinned", "favorites", "recent", "next"]],
  ])("order from %j", (saved, order) => {
    expect(sidebarSectionOrder(saved)).toEqual(order);
  });

  const defaults: SectionSettings = { pinned: { enabled: true }, favorites: { enabled: false }, recent: { enabled: true }, next: { enabled: true } };
  const byFilter = {
    __all__: { pinned: { enabled: false, atTop: true } },
    a: { favorites: { enabled: false }, recent: { enabled: false } },
    b: { favorites: { enabled: true, atTop: true }, pinned: { enabled: true } },
    c: { favorites: { enabled: false }, recent: { enabled: false } },
  };

  it("reads one filter's settings over the defaults", () => {
    expect(sectionSettingsFor(byFilter, "a", defaults)).toEqual({ ...defaults, recent: { enabled: false } });
  });

  it.each([
    [[], { ...defaults, pinned: { enabled: false, atTop: true } }],
    [["a", "b"], { pinned: { enabled: false, atTop: true }, favorites: { enabled: true, atTop: true }, recent: { enabled: true }, next: { enabled: true } }],
    [["a", "c"], { pinned: { enabled: false, atTop: true }, favorites: { enabled: false }, recent: { enabled: false }, next: { enabled: true } }],
    [["b", "a"], { pinned: { enabled: false, atTop: true }, favorites: { enabled: true, atTop: true }, recent: { enabled: true }, next: { enabled: true } }],
  ])("effective settings for filters %j", (keys, expected) => {
    expect(effectiveSectionSettings(byFilter, keys, defaults)).toEqual(expected);
  });

  it.each([
    [[], "__all__"],
    [["b", "a"], "a+b"],
  ])("filter key of %j is %s", (projectIds, key) => {
    expect(filterKeyOf(projectIds)).toBe(key);
  });

  it.each([
    [["a"], "and", "or"],
    [["a", "b"], "and", "and"],
    [[], "and", "or"],
  ] as const)("combine mode of %j with %s is %s", (projectIds, combine, expected) => {
    expect(filterCombineMode(projectIds, combine)).toBe(expected);
  });

  const filters = [
    { key: "__no_project__", projectIds: [], combine: "or" as const },
    { key: "a", projectIds: ["a"], combine: "or" as const },
    { key: "__all__", projectIds: [], combine: "or" as const },
  ];
  it.each([
    ["a", ["a"], "a"],
    ["a", ["b"], "__all__"],
    ["__no_project__", ["a"], "a"],
    [null, [], "__all__"],
  ])("current filter %j with active %j is %s", (current, active, expected) => {
    expect(currentFilter(filters, current, active)?.key).toBe(expected);
  });

  it("has no current filter when none fits", () => {
    expect(currentFilter(filters.slice(0, 2), "a", [])).toBeNull();
  });
});

const W = "/lib/W -- Project";
const F = `${W}/Plans -- Folder`;
const file = (path: string): FileTreeNode => ({ name: path.split("/").pop()!, path, type: "file" });
const tree: FileTreeNode[] = [
  {
    name: "lib", path: "/lib", type: "folder", children: [
      {
        name: "W -- Project", path: W, type: "folder", children: [
          file(`${W}/Overview.md`), file(`${W}/loose.md`), file(`${W}/secret.mdlock`), file(`${W}/listed.md`), file(`${W}/pic.png`),
          { name: "Plans -- Folder", path: F, type: "folder", children: [file(`${F}/a.md`), file(`${F}/b.mdlock`)] },
        ],
      },
    ],
  },
];
const projects: Project[] = [{ id: "w", name: "W", folderPath: W, overviewFile: "Overview.md" }];
const groups: Group[] = [
  { id: "plans", name: "Plans", folderPath: F, projectId: "w", filePaths: [`${F}/a.md`, `${F}/b.mdlock`, `${W}/listed.md`, "/elsewhere/e.md", `${F}/a.md`] },
  { id: "loose", name: "Loose", projectId: null, filePaths: ["/elsewhere/x.md"] },
];

describe("right-panel views", () => {
  it("lists Markdown files directly in the chosen Projects' folders that no Group lists", () => {
    expect(projectFolderFiles(tree, projects, ["w"], groups)).toEqual([`${W}/Overview.md`, `${W}/loose.md`, `${W}/secret.mdlock`]);
    expect(projectFolderFiles(tree, projects, [], groups)).toEqual([]);
  });

  const input = { fileGroups: groups, projects, fileTree: tree };
  it.each([
    ["file", `${F}/a.md`, { kind: "file" }],
    ["folder", `${F}/a.md`, { kind: "list", view: "folder", scopeKey: "folder:plans", paths: [`${F}/a.md`, `${W}/listed.md`, "/elsewhere/e.md"] }],
    ["folder", "/elsewhere/e.md", { kind: "list", view: "folder", scopeKey: "folder:plans", paths: [`${F}/a.md`, `${W}/listed.md`, "/elsewhere/e.md"] }],
    ["folder", `${W}/loose.md`, { kind: "unavailable", view: "folder", reason: "no-folder" }],
    ["folder", `${F}/b.mdlock`, { kind: "unavailable", view: "folder", reason: "not-listed" }],
    [
      "project",
      `${W}/loose.md`,
      { kind: "list", view: "project", scopeKey: "project:w", paths: [`${W}/Overview.md`, `${W}/loose.md`, `${F}/a.md`, `${W}/listed.md`, "/elsewhere/e.md"] },
    ],
    ["project", "/elsewhere/e.md", { kind: "list", view: "project", scopeKey: "project:w", paths: [`${W}/Overview.md`, `${W}/loose.md`, `${F}/a.md`, `${W}/listed.md`, "/elsewhere/e.md"] }],
    ["project", "/elsewhere/x.md", { kind: "unavailable", view: "project", reason: "no-project" }],
    ["project", `${W}/unlisted-in-tree.md`, { kind: "unavailable", view: "project", reason: "not-listed" }],
  ] as const)("%s view of %s", (view, activeFile, expected) => {
    expect(resolvePanelView({ ...input, view, activeFile })).toEqual(expected);
  });

  it.each([
    ["no-folder", "Not in a Folder"],
    ["no-project", "Not in a Project"],
    ["not-listed", "File not listed"],
  ] as const)("explains %s as %j", (reason, text) => {
    expect(unavailableText(reason)).toBe(text);
  });

  it("hides and shows files of a scope, pruning stale paths and empty scopes", () => {
    const paths = ["/a.md", "/b.md", "/c.md"];
    let lists = hideInView({}, "folder:x", "/b.md", paths);
    lists = hideInView(lists, "folder:x", "/c.md", paths);
    expect(lists).toEqual({ "folder:x": ["/b.md", "/c.md"] });
    expect(isViewNarrowed(lists, "folder:x")).toBe(true);
    expect(visiblePaths(lists, "folder:x", paths, "/c.md")).toEqual(["/a.md", "/c.md"]);
    lists = showInView(lists, "folder:x", "/b.md", ["/a.md", "/b.md"]); // /c.md left the scope
    expect(lists).toEqual({});
    expect(isViewNarrowed(lists, "folder:x")).toBe(false);
  });

  it("keeps the most recently changed scopes", () => {
    let lists = {};
    for (let i = 0; i <= MAX_CUSTOM_SCOPES; i++) lists = hideInView(lists, `project:${i}`, "/a.md", ["/a.md"]);
    expect(Object.keys(lists)).toHaveLength(MAX_CUSTOM_SCOPES);
    expect(Object.keys(lists)[0]).toBe("project:1");
  });

  it("remembers the view per document, the 200 most recent, refusing bad keys", () => {
    let views = {};
    for (let i = 0; i < 205; i++) views = rememberPanelView(views, `/d${i}.md`, "folder");
    views = rememberPanelView(views, "/d10.md", "project");
    expect(Object.keys(views)).toHaveLength(200);
    expect(Object.keys(views).at(-1)).toBe("/d10.md");
    expect(views).not.toHaveProperty("/d4.md");
    expect(views).toHaveProperty("/d5.md");
    expect(rememberPanelView({}, "", "file")).toEqual({});
    expect(rememberPanelView({}, "/a\0b", "file")).toEqual({});
  });
});
