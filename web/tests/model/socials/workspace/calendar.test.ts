// @vitest-environment node
import { describe, expect, it } from "vitest";
import { monthGrid, monthRange, shiftMonth, workspaceZone } from "../../../../src/model/socials/workspace/calendar";
import type { CalendarItem } from "../../../../src/model/socials/workspace/records";
import { calendarItemsOf } from "../../../../src/model/socials/workspace/inspector";

const item = (key: string, startIso: string): CalendarItem => ({ key, filePath: `/lib/${key}.md`, title: key, status: "scheduled", networks: [], startIso });

describe("the workspace month", () => {
  it.each([
    // February 2027 has 28 days and begins on a Monday.
    ["2027-02", "2027-02-01", "2027-03-14"],
    ["2026-07", "2026-06-29", "2026-08-09"],
  ])("%s shows 42 days from %s to %s", (month, first, last) => {
    const days = monthGrid(month, [], "UTC", Date.parse("2026-07-15T12:00:00Z"));
    expect(days).toHaveLength(42);
    expect([days[0]!.day, days[41]!.day]).toEqual([first, last]);
    expect(days.filter((d) => d.inMonth).map((d) => d.day)[0]).toBe(`${month}-01`);
  });

  it("places items on their local day in the zone, in start order, and marks today", () => {
    const items = [item("late", "2026-07-02T22:30:00Z"), item("b", "2026-07-02T08:00:00Z"), item("a", "2026-07-02T08:00:00Z")];
    const days = monthGrid("2026-07", items, "Europe/Berlin", Date.parse("2026-07-02T22:45:00Z"));
    const on = (day: string) => days.find((d) => d.day === day)!;
    expect(on("2026-07-02").items.map((i) => i.key)).toEqual(["a", "b"]);
    // 22:30 UTC is already the next day in Berlin, and so is "now".
    expect(on("2026-07-03").items.map((i) => i.key)).toEqual(["late"]);
    expect(days.filter((d) => d.today).map((d) => d.day)).toEqual(["2026-07-03"]);
  });

  it("ranges, steps and zones", () => {
    expect(monthRange("2024-02")).toEqual({ first: "2024-02-01", last: "2024-02-29" });
    expect([shiftMonth("2026-12", 1), shiftMonth("2026-01", -1)]).toEqual(["2027-01", "2025-12"]);
    expect(() => monthRange("2026-13")).toThrow();
    expect([workspaceZone("Not/AZone"), workspaceZone(undefined), workspaceZone("Asia/Tokyo")]).toEqual(["UTC", "UTC", "Asia/Tokyo"]);
  });
});

describe("a file's post on the calendar", () => {
  const SCHEDULE = { scheduledFor: "2026-07-03T09:00:00", timezone: "Europe/Berlin" };
  it.each([
    ["a scheduled post at its schedule in its zone", { status: "scheduled" as const, ...SCHEDULE }, "2026-07-03T07:00:00.000Z"],
    ["a post sent at once at its publication", { status: "published" as const, publishedAt: "2026-07-01T15:20:00.000Z" }, "2026-07-01T15:20:00.000Z"],
    ["a partly delivered post at its publication, not its old schedule", { status: "partial" as const, ...SCHEDULE, publishedAt: "2026-07-03T07:02:00.000Z" }, "2026-07-03T07:02:00.000Z"],
    ["a post not yet delivered at its schedule whatever it once published", { status: "scheduled" as const, ...SCHEDULE, publishedAt: "2026-06-01T10:00:00.000Z" }, "2026-07-03T07:00:00.000Z"],
    ["a published post without a publication time at its schedule", { status: "published" as const, ...SCHEDULE }, "2026-07-03T07:00:00.000Z"],
    ["a draft with no time nowhere", { status: "draft" as const }, null],
  ])("places %s", (_, fields, start) => {
    const items = calendarItemsOf([{ filePath: "/lib/Launch.md", title: "Launch", record: { targets: [{ platform: "x", accountId: "acc-x" }], ...fields } }], "UTC");
    expect(items.map((item) => item.startIso)).toEqual(start === null ? [] : [start]);
    if (start !== null) expect(items[0]!.scheduledFor).toBe("scheduledFor" in fields ? SCHEDULE.scheduledFor : undefined);
  });
});
