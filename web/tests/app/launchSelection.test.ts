// @vitest-environment node
import { describe, expect, it } from "vitest";
import { launchSelection } from "../../src/app/launchSelection";
import { WEEKDAYS, type PlannerCollection } from "../../src/model/appState";

const TODAY = "2026-03-04"; // a Wednesday

const week = (collections: PlannerCollection[]) =>
  WEEKDAYS.map((day) => ({ day, filePaths: [], plannerTasks: [], boardColumns: [], collections: day === "Wednesday" ? collections : [] }));
const project = (targetId: string): PlannerCollection => ({ id: `c-${targetId}`, kind: "project", targetId });
const folder = (targetId: string): PlannerCollection => ({ id: `c-${targetId}`, kind: "group", targetId });

function data(planned: PlannerCollection[], extra: Record<string, unknown> = {}) {
  return {
    openPlannerProjectsOnLaunch: true,
    activeFile: "/lib/Other/o.md",
    projects: [
      { id: "p1", name: "Alpha", folderPath: "/lib/Alpha" },
      { id: "p2", name: "Beta", folderPath: "/lib/Beta" },
    ],
    fileGroups: [
      { id: "g1", name: "Notes", folderPath: "/lib/Alpha/Notes", projectId: "p1", filePaths: ["/lib/Alpha/Notes/a.md", "/lib/Alpha/Notes/b.md"] },
      { id: "g2", name: "Loose", folderPath: "/lib/Loose", projectId: null, filePaths: ["/lib/Loose/x.md"] },
      { id: "g3", name: "Work", folderPath: "/lib/Beta/Work", projectId: "p2", filePaths: ["/lib/Beta/Work/w.md", "/lib/Beta/Work/v.md"] },
    ],
    projectLayout: { migrationStatus: "organized" },
    firstDay: "Monday",
    calendarMode: false,
    plannerAssignments: week(planned),
    weeklyPlannerData: {},
    ...extra,
  };
}

const selection = (ids: string[], tab: string, open: string | null) => ({ patch: { activeProjectIds: ids, projectCombineMode: "or", sidebarTabKey: tab }, open });

describe("today's planned Projects at launch", () => {
  it.each([
    ["off: nothing", { ...data([project("p1")]), openPlannerProjectsOnLaunch: false }, null],
    ["nothing planned today", data([]), null],
    ["Projects: all selected, the first one's remembered file", data([project("p2"), project("p1")], { collectionLastFiles: { "project:p2": "/lib/Beta/Work/v.md" } }), selection(["p2", "p1"], "p2", "/lib/Beta/Work/v.md")],
    ["a Project: the saved file when it belongs to it", data([project("p1")], { activeFile: "/lib/Alpha/Notes/b.md" }), selection(["p1"], "p1", "/lib/Alpha/Notes/b.md")],
    ["a Project: else its first file", data([project("p1")]), selection(["p1"], "p1", "/lib/Alpha/Notes/a.md")],
    ["an unknown Project is passed over", data([project("gone"), project("p1")]), selection(["p1"], "p1", "/lib/Alpha/Notes/a.md")],
    ["Folders: their Projects, the first Folder's remembered file", data([folder("g3"), folder("g1")], { collectionLastFiles: { "group:g3": "/lib/Beta/Work/v.md" } }), selection(["p2", "p1"], "p2", "/lib/Beta/Work/v.md")],
    ["a Folder: the saved file when it is in it", data([folder("g1")], { activeFile: "/lib/Alpha/Notes/b.md" }), selection(["p1"], "p1", "/lib/Alpha/Notes/b.md")],
    ["a Folder: else its first file", data([folder("g1")]), selection(["p1"], "p1", "/lib/Alpha/Notes/a.md")],
    ["Folders where one has no Project: nothing", data([folder("g1"), folder("g2")]), null],
    ["Projects win over Folders", data([folder("g3"), project("p1")]), selection(["p1"], "p1", "/lib/Alpha/Notes/a.md")],
    [
      "the dated week in calendar mode",
      data([], { calendarMode: true, weeklyPlannerData: { "2026-03-02": week([project("p2")]) } }),
      selection(["p2"], "p2", "/lib/Beta/Work/w.md"),
    ],
  ])("%s", (_case, saved, expected) => {
    expect(launchSelection(saved, TODAY)).toEqual(expected);
  });
});
