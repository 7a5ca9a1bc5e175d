// @vitest-environment node
import { describe, expect, it } from "vitest";
import { decodeAppState } from "../../../src/model/appState";
import { repairTree } from "../../../src/model/appState/records";
import { v2File } from "./fixtures";

function dataOf(data: Record<string, unknown>) {
  const result = decodeAppState(v2File(data));
  if (result.kind !== "current") throw new Error(result.kind);
  return result.data;
}

describe("key repairs", () => {
  it.each([
    ["a boolean of another type takes its default", { showColors: "no" }, "showColors", true],
    ["a choice outside its list", { themeMode: "sepia" }, "themeMode", "dark"],
    ["the old left tab files reads as next", { leftPanelTab: "files" }, "leftPanelTab", "next"],
    ["an image size not offered", { creatorCanvasImageMiB: 64 }, "creatorCanvasImageMiB", 50],
    ["an integer setting is truncated and clamped", { plannerHourStart: 30.7 }, "plannerHourStart", 23],
    ["a non-finite number takes the default", { browserSplitRatio: null }, "browserSplitRatio", 0.5],
    ["the right panel has no upper bound but a floor", { rightPanelWidth: 100 }, "rightPanelWidth", 280],
    ["path lists keep absolute paths once", { recentFiles: ["/a.md", "b.md", "/a.md", 3, "/n\0ul"] }, "recentFiles", ["/a.md"]],
    ["an ordered set gains the missing values", { rightTabOrder: ["tasks", "bogus", "tasks"] }, "rightTabOrder", ["tasks", "notes", "resources", "socials"]],
    ["the left tab order drops today and reads files as next", { leftTabOrder: ["today", "recent", "files"] }, "leftTabOrder", ["recent", "next", "groups"]],
    ["an ordered set with nothing known is canonical", { areaOrder: ["x"] }, "areaOrder", ["editor", "planner", "board", "browser", "creator", "chat"]],
    ["trustedApps null is an empty list", { trustedApps: null }, "trustedApps", []],
    ["trusted apps are trimmed, named and unique", { trustedApps: [{ bundleId: " org.app " }, { bundleId: "org.app", name: "Again" }] }, "trustedApps",
      [{ bundleId: "org.app", name: "org.app" }]],
    ["a pinned task keeps only a real snooze date", { pinnedTasks: [{ id: "t", filePath: "/a.md", snoozedUntil: "2026-02-30" }] }, "pinnedTasks",
      [{ id: "t", filePath: "/a.md" }]],
    ["repeat rules drop bad bounds, not the rule", { repeatingPlannerFiles: [{ filePath: "/a.md", day: "Monday", from: "2026-13-01", until: "2026-03-01" }] },
      "repeatingPlannerFiles", [{ filePath: "/a.md", day: "Monday", until: "2026-03-01" }]],
    ["an unknown time zone becomes the system's", { calendarTimezone: "Mars/Olympus" }, "calendarTimezone", Intl.DateTimeFormat().resolvedOptions().timeZone],
    ["a known time zone stays", { calendarTimezone: "Europe/Berlin" }, "calendarTimezone", "Europe/Berlin"],
    ["table widths: out-of-range widths become null, empty records go", {
      tableColumnWidths: { "/a.md": [{ index: 0, header: "h", widths: [10, 100] }, { index: 1, header: "h", widths: [9000] }], "rel.md": [] },
    }, "tableColumnWidths", { "/a.md": [{ index: 0, header: "h", widths: [null, 100] }] }],
    ["quick links are unique by address key and keep http icons", {
      browserQuickLinks: [
        { id: "a", url: "https://www.Example.com/x/", title: "A", icon: "javascript:alert(1)" },
        { id: "b", url: "https://example.com/x" },
        { id: "c", url: "ftp://example.com" },
      ],
    }, "browserQuickLinks", [{ id: "a", url: "https://www.Example.com/x/", title: "A" }]],
    ["keybindings need a valid command id and short shortcuts", { keybindingOverrides: { "bad id": ["x"], "app.save": ["Ctrl+S", "", "x".repeat(41), "Ctrl+S"] } },
      "keybindingOverrides", { "app.save": ["Ctrl+S"] }],
    ["external sites are host names only", { browserExternalSites: [" WWW.Example.com ", "bad host", "example.com"] }, "browserExternalSites", ["example.com"]],
    ["planner modules keep known kinds once", { plannerModules: [{ id: "m", kind: "notes", hidden: false }, { id: "m", kind: "tracker" }, { id: "x", kind: "chat" }] },
      "plannerModules", [{ id: "m", kind: "notes" }]],
    ["an old-style Project in a day becomes a collection", {
      plannerAssignments: [{ day: "Tuesday", filePaths: ["/a.md"], projects: [{ id: "c1", projectId: "p1" }, { id: 3 }] }],
    }, "plannerAssignments", expect.arrayContaining([expect.objectContaining({ day: "Tuesday", collections: [{ id: "c1", kind: "project", targetId: "p1" }], projects: [{ id: 3 }] })])],
  ])("%s", (_, data, key, expected) => {
    expect(dataOf(data)[key]).toEqual(expected);
  });

  it("makes a week of exactly the seven days in order, first entry of a day winning", () => {
    const week = dataOf({ plannerAssignments: [{ day: "Sunday", filePaths: ["/s.md"] }, { day: "Sunday", filePaths: ["/t.md"] }, { day: "Someday" }] }).plannerAssignments;
    expect(week.map((d) => d.day)).toEqual(["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"]);
    expect(week[6]!.filePaths).toEqual(["/s.md"]);
  });

  it.each([
    ["a filter naming a missing Project", { fileManagerFilters: { projectId: "gone", groupId: "g1" } }, (d: any) => [d.fileManagerFilters.projectId, d.fileManagerFilters.groupId], [null, "g1"]],
    ["a Skool community id naming no community", { skoolCommunityId: "c9", skoolCommunities: [{ id: "c1" }] }, (d: any) => d.skoolCommunityId, null],
    ["no expandedGroups key expands every Folder", {}, (d: any) => d.expandedGroups, ["g1"]],
  ])("cross-key repair: %s", (_, data, read, expected) => {
    expect(read(dataOf(data))).toEqual(expected);
  });
});

describe("text limits count characters", () => {
  const face = "\u{1F600}";
  const edge = (limit: number) => `${"a".repeat(limit - 1)}${face}tail`;
  it.each([
    ["a display name", { userProfile: { displayName: edge(80) } }, (d: any) => d.userProfile.displayName, `${"a".repeat(79)}${face}`],
    ["a trusted app's name", { trustedApps: [{ bundleId: "org.app", name: edge(80) }] }, (d: any) => d.trustedApps[0].name, `${"a".repeat(79)}${face}`],
    ["a quick link's title", { browserQuickLinks: [{ id: "q", url: "https://example.com", title: edge(200) }] }, (d: any) => d.browserQuickLinks[0].title,
      `${"a".repeat(199)}${face}`],
    ["a Project page's title", { projectPages: [{ projectId: "p1", url: "https://example.com", title: face.repeat(201) }] }, (d: any) => d.projectPages[0].title,
      face.repeat(200)],
  ])("%s is cut after whole characters", (_, data, read, expected) => {
    expect(read(dataOf(data))).toBe(expected);
  });
});

// The tree holds a node per note: a clean one is kept as it is, a repair copies only the way to what it changes.
describe("the file tree's repair", () => {
  const file = (name: string, extra: Record<string, unknown> = {}) => ({ name, path: `/lib/f/${name}`, type: "file", ...extra });
  const folder = (children: unknown[], extra: Record<string, unknown> = {}) => ({ name: "f", path: "/lib/f", type: "folder", expanded: true, mode: "tree", entryToken: "t", children, ...extra });
  const hole: unknown[] = [file("a.md")];
  hole[2] = file("c.md");
  it.each<[string, unknown[], unknown[]]>([
    ["a wrong token deep down", [folder([file("a.md"), file("b.md", { entryToken: 5 })])], [folder([file("a.md"), file("b.md")])]],
    ["a wrong open state and way of showing", [folder([file("a.md")], { expanded: "yes", mode: "grid" })], [{ name: "f", path: "/lib/f", type: "folder", entryToken: "t", children: [file("a.md")] }]],
    ["nodes without a name, a path or a kind", [folder([{ path: "/x" }, file("a.md"), { ...file("b.md"), type: "link" }, { ...file("c.md"), path: "" }])], [folder([file("a.md")])]],
    ["a hole and an undefined node", [folder(hole), undefined], [folder([file("a.md"), file("c.md")])]],
    ["children that are no list", [folder([]), { ...folder([]), name: "g", children: "none" }], [folder([]), { ...folder([]), name: "g", children: [] }]],
  ])("repairs %s as before and keeps every clean node as it is", (_, stored, repaired) => {
    const tree = dataOf({ fileTree: stored }).fileTree;
    expect(tree).toStrictEqual(repaired);
    const result = decodeAppState(v2File({ fileTree: stored }));
    expect(result.diagnostics.some((d) => d.path?.join("/") === "data/fileTree")).toBe(true);
  });

  it("keeps a clean tree and each of its nodes as they are, and says nothing was repaired", () => {
    const stored = [folder([file("a.md"), file("b.md", { futureNode: { any: 1 } })]), file("top.md")];
    const result = decodeAppState(v2File({ fileTree: stored }));
    if (result.kind !== "current") throw new Error(result.kind);
    expect(result.data.fileTree).toStrictEqual(stored);
    expect(result.diagnostics.filter((d) => d.path?.join("/") === "data/fileTree")).toEqual([]);
  });

  it("drops the page's undefined nodes and holes, which the file never holds", () => {
    const sparse: unknown[] = [file("a.md")];
    sparse[2] = file("c.md");
    expect(repairTree([file("a.md"), undefined])).toStrictEqual([file("a.md")]);
    expect(repairTree(sparse)).toStrictEqual([file("a.md"), file("c.md")]);
  });

  it("copies a node of the page's that is no plain object, as the file would hold it", () => {
    const bare = Object.assign(Object.create(null), file("b.md"));
    const [node] = repairTree([bare]);
    expect(node).not.toBe(bare);
    expect(Object.getPrototypeOf(node)).toBe(Object.prototype);
    expect(node).toEqual(file("b.md"));
  });

  it("shares the clean part of a tree with one repair: the siblings and the other folders", () => {
    const clean = folder([file("a.md")], { name: "clean", path: "/lib/clean" });
    const broken = folder([file("x.md"), file("y.md", { expanded: 1 })]);
    const { fileTree } = dataOf({ fileTree: [clean, broken] });
    const again = dataOf({ fileTree: [clean, broken] }).fileTree;
    expect(fileTree[0]).toEqual(clean);
    expect(fileTree[1]!.children![1]).toEqual(file("y.md"));
    expect(again).toEqual(fileTree);
    const stored = [clean, broken];
    const repaired = repairTree(stored);
    expect(repaired[0]).toBe(clean);
    expect(repaired[1]!.children![0]).toBe(broken.children[0]);
    expect(repairTree(repaired)).toBe(repaired);
  });
});
