// @vitest-environment node
import { describe, expect, it } from "vitest";
import { indexVisiblePlannerEntries, plannerRawInsertIndex, plannerWeekStartIso, shownDays, weekdaysFrom } from "../../../src/views/planner";
import { narrowColumns } from "../../../src/views/planner/plannerDays";

const ALL = new Set(["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"]);

describe("days and dates", () => {
  it.each([
    ["Monday", "Monday", "Sunday"],
    ["Sunday", "Sunday", "Saturday"],
    // Any stored weekday starts the week as it is; nothing is rewritten to Monday or Sunday.
    ["Wednesday", "Wednesday", "Tuesday"],
    ["someday", "Monday", "Sunday"],
  ])("the week from %s runs %s to %s", (firstDay, first, last) => {
    const days = weekdaysFrom(firstDay);
    expect([days[0], days[6]]).toEqual([first, last]);
    expect(new Set(days)).toEqual(ALL);
  });

  it("Sunday first with weekends off shows Monday to Friday, dated from the Sunday", () => {
    const start = plannerWeekStartIso({ scope: { kind: "default" }, todayIsoDate: "2026-03-04", firstDay: "Sunday", weekOffset: 0 });
    expect(start).toBe("2026-03-01");
    expect(shownDays(start, "Sunday", ["Saturday", "Sunday"], ALL)).toEqual([
      { day: "Monday", iso: "2026-03-02" },
      { day: "Tuesday", iso: "2026-03-03" },
      { day: "Wednesday", iso: "2026-03-04" },
      { day: "Thursday", iso: "2026-03-05" },
      { day: "Friday", iso: "2026-03-06" },
    ]);
  });

  it.each([
    ["a dated scope starts at its key", { kind: "week", weekKey: "2026-02-23" }, "Monday", 3, "2026-02-23"],
    ["the default plan starts at this week moved by the offset", { kind: "default" }, "Monday", -1, "2026-02-23"],
    ["a Thursday start", { kind: "default" }, "Thursday", 0, "2026-02-26"],
  ] as const)("%s", (_, scope, firstDay, offset, expected) => {
    expect(plannerWeekStartIso({ scope, todayIsoDate: "2026-03-04", firstDay, weekOffset: offset })).toBe(expected);
  });

  it("shortens day names below 90 px a column, counting the hour gutter", () => {
    expect(narrowColumns(630, 7, false)).toBe(false);
    expect(narrowColumns(629, 7, false)).toBe(true);
    expect(narrowColumns(672, 7, true)).toBe(false);
    expect(narrowColumns(671, 7, true)).toBe(true);
    expect(narrowColumns(600, 0, false)).toBe(true);
  });
});

describe("positions among shown items", () => {
  it("a hidden file in the middle still counts in the reported index", () => {
    const list = ["a.md", "hidden.md", "b.md"];
    const shown = indexVisiblePlannerEntries(list, (path) => path !== "hidden.md");
    expect(shown).toEqual([{ entry: "a.md", index: 0 }, { entry: "b.md", index: 2 }]);
    const raw = shown.map((s) => s.index);
    expect(plannerRawInsertIndex(raw, 1, list.length)).toBe(2);
    expect(plannerRawInsertIndex(raw, 2, list.length)).toBe(3);
  });
});
