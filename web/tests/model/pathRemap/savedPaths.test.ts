// @vitest-environment node
import { describe, expect, it } from "vitest";
import { remappedSavedPaths } from "../../../src/model/pathRemap";

const day = (filePaths: string[], tasks: string[] = []) => ({ day: "Monday", filePaths, plannerTasks: tasks.map((filePath) => ({ taskId: "t", filePath })), boardColumns: [] });

describe("saved references following a moved path", () => {
  it.each([
    ["Next, with a path named twice kept once", { nextFiles: ["/l/a.md", "/l/b.md", "/n/a.md"] }, { nextFiles: ["/n/a.md", "/l/b.md"] }],
    ["Recent, Pinned and the Inbox order", { recentFiles: ["/l/a.md"], pinnedFiles: ["/l/a.md"], inboxOrder: ["/x.md", "/l/a.md"] },
      { recentFiles: ["/n/a.md"], pinnedFiles: ["/n/a.md"], inboxOrder: ["/x.md", "/n/a.md"] }],
    ["favourites of every scope", { favoritesByScope: { __all__: ["/l/a.md"], p1: ["/l/a.md", "/y.md"] } }, { favoritesByScope: { __all__: ["/n/a.md"], p1: ["/n/a.md", "/y.md"] } }],
    ["snoozes, keeping the later time when two meet", { inboxSnoozes: { "/l/a.md": 5, "/n/a.md": 9, "/z.md": 1 } }, { inboxSnoozes: { "/n/a.md": 9, "/z.md": 1 } }],
    ["alarms, with the sound of new alarms kept", { fileAlarms: { sound: "bell", alarms: { "/l/a.md": { at: 5, sound: "soft" }, "/z.md": { at: 1 } } } },
      { fileAlarms: { sound: "bell", alarms: { "/n/a.md": { at: 5, sound: "soft" }, "/z.md": { at: 1 } } } }],
    ["a Folder's documents", { fileGroups: [{ id: "g", name: "G", filePaths: ["/l/a.md"] }, { id: "h", name: "H", filePaths: ["/y.md"] }] },
      { fileGroups: [{ id: "g", name: "G", filePaths: ["/n/a.md"] }, { id: "h", name: "H", filePaths: ["/y.md"] }] }],
    ["planner days with their task references, in every week", { plannerAssignments: [day(["/l/a.md"], ["/l/a.md"])], weeklyPlannerData: { "2026-03-02": [day([], ["/l/a.md"])] } },
      { plannerAssignments: [day(["/n/a.md"], ["/n/a.md"])], weeklyPlannerData: { "2026-03-02": [day([], ["/n/a.md"])] } }],
    ["repeating and rollover rules", { repeatingPlannerFiles: [{ filePath: "/l/a.md", day: "Friday" }], rolloverPlannerFiles: [{ filePath: "/l/a.md", lastRolledDate: "d" }] },
      { repeatingPlannerFiles: [{ filePath: "/n/a.md", day: "Friday" }], rolloverPlannerFiles: [{ filePath: "/n/a.md", lastRolledDate: "d" }] }],
    ["board columns, their task references and card order",
      { boards: [{ id: "b", columns: [{ id: "c", filePaths: ["/l/a.md"], taskRefs: [{ taskId: "t", filePath: "/l/a.md" }], cardOrder: [{ kind: "file", filePath: "/l/a.md" }] }] }] },
      { boards: [{ id: "b", columns: [{ id: "c", filePaths: ["/n/a.md"], taskRefs: [{ taskId: "t", filePath: "/n/a.md" }], cardOrder: [{ kind: "file", filePath: "/n/a.md" }] }] }] }],
    ["pinned notes and resource stand-ins", { pinnedNotes: [{ id: "1", filePath: "/l/a.md" }], resourceGhosts: [{ id: "r", documentPath: "/l/a.md", replacementPath: "/y.md" }] },
      { pinnedNotes: [{ id: "1", filePath: "/n/a.md" }], resourceGhosts: [{ id: "r", documentPath: "/n/a.md", replacementPath: "/y.md" }] }],
    ["Project links, in the links record and the flat lists alike",
      { projects: [{ id: "p", name: "P", filePaths: ["/l/a.md"], links: { groupIds: ["g"], folderPaths: [], filePaths: ["/l/a.md", "/y.md"] } }, { id: "q", name: "Q", filePaths: ["/y.md"] }] },
      { projects: [{ id: "p", name: "P", filePaths: ["/n/a.md"], links: { groupIds: ["g"], folderPaths: [], filePaths: ["/n/a.md", "/y.md"] } }, { id: "q", name: "Q", filePaths: ["/y.md"] }] }],
    ["a disconnected Folder's documents", { disconnectedGroups: [{ id: "g", name: "G", folderPath: "/d", filePaths: ["/l/a.md"] }] },
      { disconnectedGroups: [{ id: "g", name: "G", folderPath: "/d", filePaths: ["/n/a.md"] }] }],
    ["the file each tab and collection remembers", { sidebarLastFiles: { all: "/l/a.md", p1: "/y.md" }, collectionLastFiles: { "group:g": "/l/a.md" } },
      { sidebarLastFiles: { all: "/n/a.md", p1: "/y.md" }, collectionLastFiles: { "group:g": "/n/a.md" } }],
    ["links that load a document", { autoLoadFileLinks: [{ key: "k", filePath: "/l/a.md" }, { key: "j", filePath: "/y.md" }] },
      { autoLoadFileLinks: [{ key: "k", filePath: "/n/a.md" }, { key: "j", filePath: "/y.md" }] }],
  ])("%s", (_what, settings, patch) => {
    expect(remappedSavedPaths(settings, "/l/a.md", "/n/a.md")).toEqual(patch);
  });

  it("moves everything under a renamed folder, and the current folder with it", () => {
    expect(remappedSavedPaths({ currentFolder: "/l/sub", nextFiles: ["/l/sub/x.md", "/l/subway.md"] }, "/l/sub", "/l/renamed")).toEqual({
      currentFolder: "/l/renamed",
      nextFiles: ["/l/renamed/x.md", "/l/subway.md"],
    });
  });

  it("moves a renamed folder's colour, its Project's folder and the folders linked to Projects", () => {
    const settings = {
      folderColors: { "/l/sub": "#E06C75", "/l/sub/deep": "#98C379", "/l/other": "#61AFEF" },
      projects: [{ id: "p", name: "P", folderPath: "/l/sub", folderPaths: ["/l/sub/deep"], links: { groupIds: [], folderPaths: ["/l/sub/deep"], filePaths: [] } }],
    };
    expect(remappedSavedPaths(settings, "/l/sub", "/l/renamed")).toEqual({
      folderColors: { "/l/renamed": "#E06C75", "/l/renamed/deep": "#98C379", "/l/other": "#61AFEF" },
      projects: [{ id: "p", name: "P", folderPath: "/l/renamed", folderPaths: ["/l/renamed/deep"], links: { groupIds: [], folderPaths: ["/l/renamed/deep"], filePaths: [] } }],
    });
  });

  it("changes nothing, and gives back no keys, when nothing names the path", () => {
    const settings = { nextFiles: ["/x.md"], boards: [{ id: "b", columns: [{ id: "c", filePaths: ["/y.md"], taskRefs: [], cardOrder: [] }] }], plannerAssignments: [day(["/z.md"])] };
    expect(remappedSavedPaths(settings, "/l/a.md", "/n/a.md")).toEqual({});
  });
});
