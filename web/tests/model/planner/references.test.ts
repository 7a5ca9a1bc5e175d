import { describe, expect, it } from "vitest";
import { WEEKDAYS, type WeekAssignments } from "../../../src/model/appState/types";
import { withoutMissingTargets, type PlannerState } from "../../../src/model/planner";

const week = (monday: Partial<WeekAssignments[number]> = {}): WeekAssignments =>
  WEEKDAYS.map((day) => ({ day, filePaths: [], plannerTasks: [], boardColumns: [], ...(day === "Monday" ? monday : {}) }));

const known = {
  boardColumn: (boardId: string, columnId: string) => boardId === "b" && columnId === "c",
  collection: (kind: string, id: string) => kind === "group" && id === "g",
};

function state(over: Partial<PlannerState> = {}): PlannerState {
  return { plannerAssignments: week(), weeklyPlannerData: {}, repeatingPlannerFiles: [], repeatingPlannerCollections: [], rolloverPlannerFiles: [], calendarMode: false, firstDay: "Monday", ...over } as PlannerState;
}

describe("planner references to missing targets", () => {
  it("leave the default plan, every dated week and the repeat rules", () => {
    const day = {
      boardColumns: [{ id: "keep", boardId: "b", columnId: "c" }, { id: "gone", boardId: "b", columnId: "old" }],
      collections: [{ id: "k", kind: "group" as const, targetId: "g" }, { id: "x", kind: "project" as const, targetId: "p" }],
    };
    const next = withoutMissingTargets(
      state({
        plannerAssignments: week(day),
        weeklyPlannerData: { "2026-03-02": week({ collections: [{ id: "x", kind: "project", targetId: "p" }] }) },
        repeatingPlannerCollections: [{ kind: "project", targetId: "p", day: "Monday" }, { kind: "group", targetId: "g", day: "Friday" }],
      }),
      known,
    );
    expect(next.plannerAssignments[0]).toEqual({ day: "Monday", filePaths: [], plannerTasks: [], boardColumns: [day.boardColumns[0]], collections: [day.collections[0]] });
    expect(next.weeklyPlannerData["2026-03-02"]![0]).toEqual({ day: "Monday", filePaths: [], plannerTasks: [], boardColumns: [] });
    expect(next.repeatingPlannerCollections).toEqual([{ kind: "group", targetId: "g", day: "Friday" }]);
  });

  it("give back the same state when every target exists", () => {
    const before = state({ plannerAssignments: week({ boardColumns: [{ id: "keep", boardId: "b", columnId: "c" }] }) });
    expect(withoutMissingTargets(before, known)).toBe(before);
  });
});
