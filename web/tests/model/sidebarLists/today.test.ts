// @vitest-environment node
import { describe, expect, it } from "vitest";
import { WEEKDAYS, type WeekdayName } from "../../../src/model/appState/types";
import type { PlannerState } from "../../../src/model/planner";
import { reorderToday, todayFiles } from "../../../src/model/sidebarLists";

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
