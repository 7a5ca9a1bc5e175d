// @vitest-environment node
import { describe, expect, it } from "vitest";
import { restoreSavedPlaces, takeOutSavedPlaces } from "../../../src/model/pathRemap";

const DOC = "/l/a.md";
const day = (filePaths: string[], tasks: string[] = []) => ({ day: "Monday", filePaths, plannerTasks: tasks.map((filePath) => ({ taskId: "t", filePath })) });

/** A saved record naming the document in every kind of place, between other entries. */
const SAVED = {
  nextFiles: [DOC, "/x.md", "/y.md"],
  inboxOrder: ["/x.md", DOC],
  pinnedFiles: ["/x.md", DOC],
  favoritesByScope: { __all__: ["/x.md", DOC], p1: [DOC] },
  inboxSnoozes: { [DOC]: 5, "/x.md": 9 },
  fileAlarms: { sound: "bell", alarms: { [DOC]: { at: 5 }, "/x.md": { at: 1 } } },
  fileGroups: [{ id: "g", name: "G", filePaths: ["/x.md", DOC, "/y.md"] }, { id: "h", name: "H", filePaths: [DOC] }],
  plannerAssignments: [day(["/x.md"]), day([DOC, "/y.md"], [DOC, "/y.md"])],
  weeklyPlannerData: { "2026-03-02": [day(["/y.md", DOC])] },
  repeatingPlannerFiles: [{ filePath: "/x.md", day: "Friday" }, { filePath: DOC, day: "Monday" }],
  boards: [{ id: "b", columns: [{ id: "c", filePaths: [DOC], taskRefs: [{ taskId: "t", filePath: DOC }], cardOrder: [{ kind: "file", filePath: "/x.md" }, { kind: "file", filePath: DOC }] }] }],
  pinnedNotes: [{ id: "1", filePath: DOC }],
  projects: [{ id: "p", name: "P", folderPath: "/l", filePaths: [DOC], links: { groupIds: ["g"], folderPaths: [], filePaths: ["/x.md", DOC] } }],
  disconnectedGroups: [{ id: "d", name: "D", folderPath: "/d", filePaths: [DOC, "/y.md"] }],
  sidebarLastFiles: { all: DOC, p1: "/x.md" },
  collectionLastFiles: { "group:g": DOC },
  autoLoadFileLinks: [{ key: "k", filePath: DOC }, { key: "j", filePath: "/x.md" }],
  resourceGhosts: [{ id: "r", documentPath: DOC, resourceId: "res", originalPath: "/old/pic.png", kind: "file", title: "pic", reason: "excluded_from_transfer" }],
  fileTree: [{ name: "a.md", path: DOC, type: "file" }],
};

describe("taking a document out of the saved lists and putting it back", () => {
  it("leaves no list naming it, and keeps the file tree and other entries", () => {
    const { patch } = takeOutSavedPlaces(SAVED, DOC);
    const after = { ...SAVED, ...patch };
    const text = JSON.stringify({ ...after, fileTree: [] });
    expect(text).not.toContain(DOC);
    expect(after.fileTree).toBe(SAVED.fileTree);
    expect(after.fileGroups[0]!.filePaths).toEqual(["/x.md", "/y.md"]);
    expect(after.inboxSnoozes).toEqual({ "/x.md": 9 });
    // A Project keeps its own folder; only its link to the document goes.
    expect(after.projects).toEqual([{ id: "p", name: "P", folderPath: "/l", filePaths: [], links: { groupIds: ["g"], folderPaths: [], filePaths: ["/x.md"] } }]);
    expect(after.sidebarLastFiles).toEqual({ p1: "/x.md" });
  });

  it("takes a gone folder's colour and its Project links out, and everything under it", () => {
    const settings = {
      folderColors: { "/l/sub": "#E06C75", "/l/sub/deep": "#98C379", "/l/other": "#61AFEF" },
      projects: [{ id: "p", name: "P", folderPaths: ["/l/sub/deep", "/l/other"] }],
    };
    expect(takeOutSavedPlaces(settings, "/l/sub").patch).toEqual({
      folderColors: { "/l/other": "#61AFEF" },
      projects: [{ id: "p", name: "P", folderPaths: ["/l/other"] }],
    });
  });

  it("puts every entry back at its index, so the record is as it was", () => {
    const { patch, places } = takeOutSavedPlaces(SAVED, DOC);
    const after = { ...SAVED, ...patch };
    expect({ ...after, ...restoreSavedPlaces(after, places) }).toEqual(SAVED);
  });

  it("finds a Folder by its id when the Folders changed order meanwhile, and skips one that is gone", () => {
    const { patch, places } = takeOutSavedPlaces(SAVED, DOC);
    const [g, h] = (patch.fileGroups as { id: string }[])!;
    const reordered = { ...SAVED, ...patch, fileGroups: [h, { ...g!, name: "Renamed" }] };
    expect(restoreSavedPlaces(reordered, places).fileGroups).toEqual([
      { id: "h", name: "H", filePaths: [DOC] },
      { id: "g", name: "Renamed", filePaths: ["/x.md", DOC, "/y.md"] },
    ]);
    const without = { ...SAVED, ...patch, fileGroups: [g] };
    expect(restoreSavedPlaces(without, places).fileGroups).toEqual([SAVED.fileGroups[0]]);
  });

  it("takes out everything under a folder, and gives no keys when nothing names the path", () => {
    expect(takeOutSavedPlaces({ nextFiles: ["/l/sub/x.md", "/l/subway.md"] }, "/l/sub").patch).toEqual({ nextFiles: ["/l/subway.md"] });
    expect(takeOutSavedPlaces(SAVED, "/elsewhere.md")).toEqual({ patch: {}, places: [] });
  });

  it("does not put an entry back twice", () => {
    const { places } = takeOutSavedPlaces({ nextFiles: [DOC] }, DOC);
    expect(restoreSavedPlaces({ nextFiles: [DOC] }, places)).toEqual({});
  });
});
