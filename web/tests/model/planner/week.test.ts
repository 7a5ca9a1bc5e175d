// @vitest-environment node
import { describe, expect, it } from "vitest";
import { decodeAppState, type AppStateData, type DayAssignment, type WeekdayName } from "../../../src/model/appState";
import {
  addFileToDay, copyPlannerItem, movePlannerItem, readScope, removeCollection, removeFileFromDay, removePlannerItem, repeatingWeek, scopeOfDate, setRollover, weekKeyOf,
  type PlannerPosition, type PlannerScope,
} from "../../../src/model/planner";

function state(data: Record<string, unknown> = {}): AppStateData {
  const result = decodeAppState(JSON.stringify(data));
  if (result.kind !== "migrated") throw new Error(result.kind);
  return result.data;
}
const files = (s: AppStateData, scope: PlannerScope, day: WeekdayName) => readScope(s, scope).find((d) => d.day === day)!.filePaths;
const at = (scope: PlannerScope, day: WeekdayName, index: number): PlannerPosition => ({ scope, day, index });
const DEFAULT: PlannerScope = { kind: "default" };
const week = (weekKey: string): PlannerScope => ({ kind: "week", weekKey });

describe("week keys and scopes", () => {
  it.each([
    ["2026-03-04", "Sunday", "2026-03-01"],
    ["2026-03-04", "Someday", "2026-03-02"],
    ["2026-03-04", undefined, "2026-03-02"],
    ["2026-03-02", "Monday", "2026-03-02"],
    ["2026-03-01", "Saturday", "2026-02-28"],
    ["2026-01-01", "Monday", "2025-12-29"],
  ])("the week of %s starting on %s is keyed %s", (day, first, expected) => {
    expect(weekKeyOf(day, first)).toBe(expected);
  });

  it("uses the undated week unless calendar mode is on", () => {
    expect(scopeOfDate({ calendarMode: false, firstDay: "Monday" }, "2026-03-04")).toEqual(DEFAULT);
    expect(scopeOfDate({ calendarMode: true, firstDay: "Sunday" }, "2026-03-04")).toEqual(week("2026-03-01"));
  });

  it("shows a repeat rule only in the weeks its bounds allow", () => {
    const s = state({ repeatingPlannerFiles: [{ filePath: "/r.md", day: "Monday", from: "2026-03-02" }], repeatingPlannerCollections: [{ kind: "group", targetId: "g", day: "Monday" }] });
    expect(files(s, week("2026-02-23"), "Monday")).toEqual([]);
    expect(files(s, week("2026-03-02"), "Monday")).toEqual(["/r.md"]);
    expect(repeatingWeek(s)[0]!.collections).toEqual([{ id: "repeat:group:g:Monday", kind: "group", targetId: "g" }]);
  });
});

describe("moving, copying and removing items", () => {
  const withMonday = () => state({ plannerAssignments: [{ day: "Monday", filePaths: ["/a.md", "/b.md", "/c.md"] }] });

  it.each([
    ["from index 0 to 2 in the same day lands at 1", at(DEFAULT, "Monday", 0), at(DEFAULT, "Monday", 2), "/a.md", ["/b.md", "/a.md", "/c.md"], []],
    ["to the top of the same day", at(DEFAULT, "Monday", 2), at(DEFAULT, "Monday", 0), "/c.md", ["/c.md", "/a.md", "/b.md"], []],
    ["to another day at a clamped index", at(DEFAULT, "Monday", 1), at(DEFAULT, "Friday", 9), "/b.md", ["/a.md", "/c.md"], ["/b.md"]],
  ])("moves a file %s", (_, from, to, expected, monday, friday) => {
    const s = movePlannerItem(withMonday(), "filePaths", from, to, expected);
    expect([files(s, DEFAULT, "Monday"), files(s, DEFAULT, "Friday")]).toEqual([monday, friday]);
  });

  it.each([
    ["the source is the repeating week", at({ kind: "repeating" }, "Monday", 0), at(DEFAULT, "Friday", 0), "/a.md"],
    ["the target is the repeating week", at(DEFAULT, "Monday", 0), at({ kind: "repeating" }, "Friday", 0), "/a.md"],
    ["the index is not whole", at(DEFAULT, "Monday", 0.5), at(DEFAULT, "Friday", 0), "/a.md"],
    ["no item is at the index", at(DEFAULT, "Monday", 7), at(DEFAULT, "Friday", 0), "/a.md"],
    ["the item is not the one expected", at(DEFAULT, "Monday", 0), at(DEFAULT, "Friday", 0), "/b.md"],
  ])("refuses a move when %s", (_, from, to, expected) => {
    const s = withMonday();
    expect(movePlannerItem(s, "filePaths", from, to, expected)).toBe(s);
  });

  it("stores a dated week derived from the repeat rules before its first edit", () => {
    const s = state({ calendarMode: true, repeatingPlannerFiles: [{ filePath: "/r.md", day: "Tuesday" }] });
    expect(s.weeklyPlannerData).toEqual({});
    const next = movePlannerItem(s, "filePaths", at(week("2026-03-02"), "Tuesday", 0), at(week("2026-03-02"), "Wednesday", 0), "/r.md");
    expect(next.weeklyPlannerData["2026-03-02"]!.map((d) => d.filePaths)).toEqual([[], [], ["/r.md"], [], [], [], []]);
    expect(next.repeatingPlannerFiles).toEqual(s.repeatingPlannerFiles);
  });

  it("moves between scopes, writing both, and copies leaving the source", () => {
    const s = withMonday();
    const moved = movePlannerItem(s, "filePaths", at(DEFAULT, "Monday", 0), at(week("2026-03-02"), "Monday", 0), "/a.md");
    expect([files(moved, DEFAULT, "Monday"), files(moved, week("2026-03-02"), "Monday")]).toEqual([["/b.md", "/c.md"], ["/a.md"]]);
    const copied = copyPlannerItem(s, "filePaths", at(DEFAULT, "Monday", 0), at(week("2026-03-02"), "Monday", 0), "/a.md");
    expect(files(copied, DEFAULT, "Monday")).toEqual(["/a.md", "/b.md", "/c.md"]);
    expect(copyPlannerItem(s, "filePaths", at(DEFAULT, "Monday", 0), at({ kind: "repeating" }, "Monday", 0), "/a.md")).toBe(s);
  });

  it("matches tasks and collections by id", () => {
    const s = state({ plannerAssignments: [{ day: "Monday", plannerTasks: [{ taskId: "t1", filePath: "/a.md" }], collections: [{ id: "c1", kind: "project", targetId: "p" }] }] });
    expect(removePlannerItem(s, "plannerTasks", at(DEFAULT, "Monday", 0), "t2")).toBe(s);
    expect(removePlannerItem(s, "plannerTasks", at(DEFAULT, "Monday", 0), "t1").plannerAssignments[0]!.plannerTasks).toEqual([]);
    const moved = movePlannerItem(s, "collections", at(DEFAULT, "Monday", 0), at(DEFAULT, "Sunday", 0), "c1");
    expect(moved.plannerAssignments[6]!.collections).toEqual([{ id: "c1", kind: "project", targetId: "p" }]);
  });
});

describe("day lists", () => {
  const day = (name: WeekdayName, filePaths: string[], extra: Partial<DayAssignment> = {}): DayAssignment => ({ day: name, filePaths, plannerTasks: [], boardColumns: [], ...extra });

  it("removes a collection from all days or one day, dropping emptied members", () => {
    const c = (id: string, targetId: string) => ({ id, kind: "group" as const, targetId });
    const days = [day("Monday", [], { collections: [c("1", "g")] }), day("Tuesday", [], { collections: [c("2", "g"), c("3", "h")] })];
    expect(removeCollection(days, "group", "g").map((d) => d.collections)).toEqual([undefined, [c("3", "h")]]);
    expect(removeCollection(days, "group", "g", "Tuesday").map((d) => d.collections)).toEqual([[c("1", "g")], [c("3", "h")]]);
    expect(removeCollection(days, "project", "g")).toBe(days);
  });

  it.each([
    ["a missing day gains an entry", [day("Monday", [])], "Friday", [[], ["/x.md"]]],
    ["a file already there once stays", [day("Friday", ["/x.md", "/y.md"])], "Friday", [["/x.md", "/y.md"]]],
    ["a new file is appended", [day("Friday", ["/y.md"])], "Friday", [["/y.md", "/x.md"]]],
    ["a repeated file keeps its first place", [day("Friday", ["/x.md", "/y.md", "/x.md"])], "Friday", [["/x.md", "/y.md"]]],
  ])("adding a file: %s", (_, days, name, expected) => {
    expect(addFileToDay(days, name as WeekdayName, "/x.md").map((d) => d.filePaths)).toEqual(expected);
  });

  it("removes only the first occurrence from the first entry listing the file", () => {
    const days = [day("Friday", ["/y.md"]), day("Friday", ["/x.md", "/x.md"]), day("Friday", ["/x.md"])];
    expect(removeFileFromDay(days, "Friday", "/x.md").map((d) => d.filePaths)).toEqual([["/y.md"], ["/x.md"], ["/x.md"]]);
  });

  it("answers the same list when adding or removing changes nothing", () => {
    const days = [day("Friday", ["/x.md"])];
    expect(addFileToDay(days, "Friday", "/x.md")).toBe(days);
    expect(removeFileFromDay(days, "Monday", "/x.md")).toBe(days);
  });
});

describe("setRollover", () => {
  // 2026-03-04 is a Wednesday.
  const base = (extra: Record<string, unknown> = {}) =>
    state({ plannerAssignments: [{ day: "Wednesday", filePaths: ["/a.md"] }], repeatingPlannerFiles: [{ filePath: "/a.md", day: "Wednesday" }, { filePath: "/a.md", day: "Friday" }], ...extra });

  it("records the date and drops the file's repeat rule for today's weekday", () => {
    const next = setRollover(base(), "/a.md", true, "2026-03-04");
    expect(next.rolloverPlannerFiles).toEqual([{ filePath: "/a.md", lastRolledDate: "2026-03-04" }]);
    expect(next.repeatingPlannerFiles).toEqual([{ filePath: "/a.md", day: "Friday" }]);
  });

  it.each([
    ["a file not planned today", "/b.md", true],
    ["disabling a file without a record", "/a.md", false],
  ])("leaves the state alone for %s", (_, path, enabled) => {
    const s = base();
    expect(setRollover(s, path, enabled, "2026-03-04")).toBe(s);
  });

  it("removes the record when disabled and stores the dated week in calendar mode", () => {
    const s = base({ rolloverPlannerFiles: [{ filePath: "/a.md", lastRolledDate: "2026-03-01" }] });
    expect(setRollover(s, "/a.md", false, "2026-03-04").rolloverPlannerFiles).toEqual([]);
    const dated = state({ calendarMode: true, repeatingPlannerFiles: [{ filePath: "/a.md", day: "Wednesday" }] });
    const next = setRollover(dated, "/a.md", true, "2026-03-04");
    expect(next.weeklyPlannerData["2026-03-02"]![2]!.filePaths).toEqual(["/a.md"]);
    expect(next.repeatingPlannerFiles).toEqual([]);
  });
});
