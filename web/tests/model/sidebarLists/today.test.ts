// @vitest-environment node
import { describe, expect, it } from "vitest";
import { WEEKDAYS, type WeekdayName } from "../../../src/model/appState/types";
import type { PlannerState } from "../../../src/model/planner";
import { reorderToday, TODAY_COLLECTION_FILES, todayCollections, todayFiles } from "../../../src/model/sidebarLists";

// 2026-12-16 is a Wednesday; its week (Monday first) starts on 2026-12-14.
const DAY = "2026-12-16";

function week(files: Partial<Record<WeekdayName, string[]>>) {
  return WEEKDAYS.map((day) => ({ day, filePaths: files[day] ?? [], plannerTasks: [], boardColumns: [] }));
}

function planner(wednesday: string[], extra: Partial<PlannerState> = {}): PlannerState {
  return {
    plannerAssignments: week({ Wednesday: wednesday, Tuesday: ["/l/tue.md"] }),
    weeklyPlannerData: {},
    repeatingPlannerFiles: [],
    repeatingPlannerCollections: [],
    rolloverPlannerFiles: [],
    calendarMode: false,
    firstDay: "Monday",
    ...extra,
  } as PlannerState;
}

describe("the Today list", () => {
  it.each([
    ["today's documents in the day's order", ["/l/b.md", "/l/a.md"], [], ["/l/b.md", "/l/a.md"]],
    ["a document listed twice once", ["/l/a.md", "/l/b.md", "/l/a.md"], [], ["/l/a.md", "/l/b.md"]],
    ["pinned documents left to Pinned", ["/l/a.md", "/l/p.md"], ["/l/p.md"], ["/l/a.md"]],
    ["nothing planned", [], [], []],
  ])("lists %s", (_what, planned, pinned, shown) => {
    expect(todayFiles(planner(planned), DAY, new Set(pinned))).toEqual(shown);
  });

  it("reads the dated week in calendar mode, falling back to the repeating rules", () => {
    const dated = planner([], { calendarMode: true, weeklyPlannerData: { "2026-12-14": week({ Wednesday: ["/l/dated.md"] }) } });
    expect(todayFiles(dated, DAY, new Set())).toEqual(["/l/dated.md"]);
    const repeating = planner([], { calendarMode: true, repeatingPlannerFiles: [{ filePath: "/l/weekly.md", day: "Wednesday" }] });
    expect(todayFiles(repeating, DAY, new Set())).toEqual(["/l/weekly.md"]);
  });

  it.each([
    ["swaps two documents", ["/l/a.md", "/l/b.md"], ["/l/b.md", "/l/a.md"], ["/l/b.md", "/l/a.md"]],
    // The pinned document is not shown: it keeps its slot while the others trade places around it.
    ["keeps an entry the list hides in its place", ["/l/a.md", "/l/p.md", "/l/b.md"], ["/l/b.md", "/l/a.md"], ["/l/b.md", "/l/p.md", "/l/a.md"]],
    ["moves a twice-listed document by its first entry", ["/l/a.md", "/l/b.md", "/l/a.md"], ["/l/b.md", "/l/a.md"], ["/l/b.md", "/l/a.md", "/l/a.md"]],
    ["ignores a path the day does not hold", ["/l/a.md", "/l/b.md"], ["/l/x.md", "/l/b.md", "/l/a.md"], ["/l/b.md", "/l/a.md"]],
  ])("a reorder %s", (_what, planned, order, day) => {
    const next = reorderToday(planner(planned), DAY, order);
    expect(next.plannerAssignments.find((d) => d.day === "Wednesday")?.filePaths).toEqual(day);
    expect(next.plannerAssignments.find((d) => d.day === "Tuesday")?.filePaths).toEqual(["/l/tue.md"]);
  });

  it("an unchanged order gives the state itself", () => {
    const state = planner(["/l/a.md", "/l/b.md"]);
    expect(reorderToday(state, DAY, ["/l/a.md", "/l/b.md"])).toBe(state);
  });

  it("in calendar mode a reorder stores the week it derived and leaves the default plan alone", () => {
    const state = planner(["/l/default.md"], {
      calendarMode: true,
      repeatingPlannerFiles: [{ filePath: "/l/one.md", day: "Wednesday" }, { filePath: "/l/two.md", day: "Wednesday" }],
    });
    const next = reorderToday(state, DAY, ["/l/two.md", "/l/one.md"]);
    expect(next.weeklyPlannerData["2026-12-14"]?.find((d) => d.day === "Wednesday")?.filePaths).toEqual(["/l/two.md", "/l/one.md"]);
    expect(next.plannerAssignments).toBe(state.plannerAssignments);
  });
});

describe("the collections planned for today", () => {
  const records = {
    projects: [{ id: "p1", name: "Launch", filePaths: ["/l/brief.md"] }],
    folders: [
      { id: "g1", name: "Drafts", projectId: "p1", filePaths: ["/l/d/a.md", "/l/d/b.md"] },
      { id: "g2", name: "Empty", projectId: null, filePaths: [] },
    ],
    disconnected: [{ id: "g3", name: "Away", filePaths: ["/x/away.md"] }],
  };
  const withCollections = (wednesday: string[], collections: { kind: "project" | "group"; targetId: string }[]) => {
    const state = planner(wednesday);
    return {
      ...state,
      plannerAssignments: state.plannerAssignments.map((d) =>
        d.day === "Wednesday" ? { ...d, collections: collections.map((c, i) => ({ id: `c${i}`, ...c })) } : d,
      ),
    } as PlannerState;
  };

  it("resolves each in the day's order: a Project's Folders and own files, a Folder's files, a disconnected Folder, a gone one left out", () => {
    const state = withCollections(["/l/d/b.md"], [
      { kind: "group", targetId: "gone" },
      { kind: "project", targetId: "p1" },
      { kind: "group", targetId: "g2" },
      { kind: "group", targetId: "g3" },
    ]);
    const shown = todayCollections(state, DAY, records).map((c) => [c.name, c.available, c.visibleFilePaths, c.alreadyPlannedPaths, c.rawIndex]);
    expect(shown).toEqual([
      ["Launch", true, ["/l/d/a.md", "/l/d/b.md", "/l/brief.md"], ["/l/d/b.md"], 1],
      ["Empty", true, [], [], 2],
      ["Away", false, ["/x/away.md"], [], 3],
    ]);
  });

  it("shows at most the limit of files and counts the rest, after leaving out what is not visible", () => {
    const many = Array.from({ length: TODAY_COLLECTION_FILES + 3 }, (_, i) => `/l/m/${i}.md`);
    const state = withCollections([], [{ kind: "group", targetId: "g4" }]);
    const big = { ...records, folders: [{ id: "g4", name: "Many", filePaths: [...many, "/hidden.md"] }] };
    const [collection] = todayCollections(state, DAY, big, (path) => path !== "/hidden.md");
    expect(collection?.visibleFilePaths).toHaveLength(TODAY_COLLECTION_FILES);
    expect(collection?.remainingCount).toBe(3);
  });
});
