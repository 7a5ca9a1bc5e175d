// @vitest-environment node
import { describe, expect, it } from "vitest";
import { WEEKDAYS, type WeekAssignments } from "../../../src/model/appState";
import { readScope, rekeyWeeks, switchCalendarMode, type PlannerState } from "../../../src/model/planner";

const week = (files: Partial<Record<string, string[]>>): WeekAssignments =>
  WEEKDAYS.map((day) => ({ day, filePaths: files[day] ?? [], plannerTasks: [], boardColumns: [] }));

const state = (extra: Partial<PlannerState> = {}): PlannerState => ({
  plannerAssignments: week({}),
  weeklyPlannerData: {},
  repeatingPlannerFiles: [],
  repeatingPlannerCollections: [],
  rolloverPlannerFiles: [],
  calendarMode: true,
  firstDay: "Monday",
  ...extra,
});

/** Every planned file with the date it is planned on. */
function datedFiles(s: PlannerState): string[] {
  const out: string[] = [];
  for (const [key, days] of Object.entries(s.weeklyPlannerData)) {
    const start = new Date(`${key}T12:00:00Z`);
    for (const entry of days) {
      const offset = (WEEKDAYS.indexOf(entry.day) - ((start.getUTCDay() + 6) % 7) + 7) % 7;
      const date = new Date(start.getTime() + offset * 86_400_000).toISOString().slice(0, 10);
      for (const path of entry.filePaths) out.push(`${date} ${path}`);
    }
  }
  return out.sort();
}

describe("rekeyWeeks", () => {
  // Week of Monday 2026-03-02: a.md on Monday the 2nd, b.md on Sunday the 8th.
  const stored = state({ weeklyPlannerData: { "2026-03-02": week({ Monday: ["a.md"], Sunday: ["b.md"] }) } });

  it.each([
    ["Sunday", ["2026-03-01", "2026-03-08"]],
    ["Wednesday", ["2026-02-25", "2026-03-04"]],
    ["Monday", ["2026-03-02"]],
  ])("to %s: weeks keyed on that weekday, every file on its date", (firstDay, keys) => {
    const next = rekeyWeeks(stored, firstDay);
    expect(Object.keys(next.weeklyPlannerData).sort()).toEqual(keys);
    expect(next.firstDay).toBe(firstDay);
    expect(datedFiles(next)).toEqual(["2026-03-02 a.md", "2026-03-08 b.md"]);
  });

  it("fills days no stored week covers from the repeat rules that apply there", () => {
    const next = rekeyWeeks(
      state({ ...stored, repeatingPlannerFiles: [{ filePath: "r.md", day: "Sunday" }, { filePath: "late.md", day: "Friday", from: "2026-04-01" }] }),
      "Sunday",
    );
    // Sunday 1 March lay in no stored week: the rules give it.
    expect(readScope(next, { kind: "week", weekKey: "2026-03-01" }).find((d) => d.day === "Sunday")!.filePaths).toEqual(["r.md"]);
    // Sunday 8 March was stored: the stored day wins over the rule.
    expect(readScope(next, { kind: "week", weekKey: "2026-03-08" }).find((d) => d.day === "Sunday")!.filePaths).toEqual(["b.md"]);
    // Days that were stored keep exactly what was stored.
    expect(readScope(next, { kind: "week", weekKey: "2026-03-01" }).find((d) => d.day === "Monday")!.filePaths).toEqual(["a.md"]);
    expect(readScope(next, { kind: "week", weekKey: "2026-03-08" }).find((d) => d.day === "Friday")!.filePaths).toEqual([]);
  });

  it("round-trips: back to the old first day gives the stored days again", () => {
    const back = rekeyWeeks(rekeyWeeks(stored, "Thursday"), "Monday");
    expect(back.weeklyPlannerData["2026-03-02"]).toEqual(stored.weeklyPlannerData["2026-03-02"]);
  });
});

describe("switchCalendarMode", () => {
  it("on: the default plan becomes this week's data; off: this week's data becomes the default plan", () => {
    const on = switchCalendarMode(state({ calendarMode: false, plannerAssignments: week({ Tuesday: ["t.md"] }) }), true, "2026-03-04");
    expect(on.calendarMode).toBe(true);
    expect(on.weeklyPlannerData["2026-03-02"]!.find((d) => d.day === "Tuesday")!.filePaths).toEqual(["t.md"]);
    const edited = { ...on, weeklyPlannerData: { "2026-03-02": week({ Friday: ["f.md"] }) } };
    const off = switchCalendarMode(edited, false, "2026-03-06");
    expect(off.calendarMode).toBe(false);
    expect(off.plannerAssignments.find((d) => d.day === "Friday")!.filePaths).toEqual(["f.md"]);
    expect(switchCalendarMode(off, false, "2026-03-06")).toBe(off);
  });
});
