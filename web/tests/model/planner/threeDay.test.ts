import { describe, expect, it } from "vitest";
import { threeDayColumns } from "../../../src/model/planner";

describe("the three-day view's columns", () => {
  it("run from today moved by the offset, each in the dated week of its date, numbered by shown week", () => {
    // Friday 6 March 2026, three days on: Monday to Wednesday of the next week.
    expect(threeDayColumns({ calendarMode: true, firstDay: "Monday" }, "2026-03-06", 0)).toEqual({
      columns: [
        { day: "Friday", week: 0, iso: "2026-03-06" },
        { day: "Saturday", week: 0, iso: "2026-03-07" },
        { day: "Sunday", week: 0, iso: "2026-03-08" },
      ],
      scopes: [{ kind: "week", weekKey: "2026-03-02" }],
    });
    expect(threeDayColumns({ calendarMode: true, firstDay: "Sunday" }, "2026-03-06", 1).columns.map((c) => `${c.week}:${c.iso}`)).toEqual([
      "0:2026-03-07",
      "1:2026-03-08",
      "1:2026-03-09",
    ]);
  });

  it("all sit in the default plan without calendar mode", () => {
    expect(threeDayColumns({ calendarMode: false, firstDay: "Monday" }, "2026-03-06", -3)).toEqual({
      columns: [
        { day: "Tuesday", week: 0, iso: "2026-03-03" },
        { day: "Wednesday", week: 0, iso: "2026-03-04" },
        { day: "Thursday", week: 0, iso: "2026-03-05" },
      ],
      scopes: [{ kind: "default" }],
    });
  });
});
