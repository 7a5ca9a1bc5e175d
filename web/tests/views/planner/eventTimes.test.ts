// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { CalendarEvent } from "../../../src/stores/calendar";
import { editedTimes, eventBlock, hourLabel, hourRange, minuteAt, movedTimes, newEventTimes } from "../../../src/views/planner/eventTimes";

const event = (startDate: string, endDate: string, isAllDay = false): CalendarEvent => ({
  id: "e", title: "Standup", startDate, endDate, isAllDay, calendarId: "cal", calendarColor: "#00f",
});

describe("the hour grid", () => {
  it.each([[0, "12am"], [1, "1am"], [11, "11am"], [12, "12pm"], [13, "1pm"], [23, "11pm"], [24, "12am"]])("labels hour %s %s", (hour, label) => {
    expect(hourLabel(hour)).toBe(label);
  });

  it.each([
    ["an early event pulls the start, the end stays at 10pm", [event("2026-03-02T05:30:00Z", "2026-03-02T06:15:00Z")], { first: 5, last: 22 }],
    ["a late end rounds up to the whole hour", [event("2026-03-02T21:00:00Z", "2026-03-02T23:10:00Z")], { first: 7, last: 24 }],
    ["all-day events do not count", [event("2026-03-02T00:00:00Z", "2026-03-03T00:00:00Z", true)], { first: 7, last: 22 }],
  ])("fits automatically: %s", (_, events, range) => {
    expect(hourRange({ autoFit: true, start: 9, end: 17, events, zone: "UTC" })).toEqual(range);
  });

  it("places a block by its start and length, at least 18 px tall, and reads 15-minute steps from heights", () => {
    const grid = { first: 8, last: 16, row: 40 };
    expect(eventBlock(event("2026-03-02T10:30:00Z", "2026-03-02T12:00:00Z"), "2026-03-02", grid, "UTC")).toEqual({ top: 100, height: 60 });
    expect(eventBlock(event("2026-03-02T09:00:00Z", "2026-03-02T09:05:00Z"), "2026-03-02", grid, "UTC").height).toBe(18);
    expect(minuteAt(2 * 40 + 4.6, grid)).toBe(10 * 60);
    expect(minuteAt(-50, grid)).toBe(8 * 60);
    expect(minuteAt(99 * 40, grid)).toBe(16 * 60);
  });
});

describe("moving an event", () => {
  it("dropped in the grid at 10:07, a 90-minute event runs 10:00 to 11:30", () => {
    const moved = movedTimes(event("2026-03-02T14:00:00Z", "2026-03-02T15:30:00Z"), "2026-03-02", "2026-03-04", minuteAt(2 * 40 + (7 / 60) * 40, { first: 8, last: 22, row: 40 }), "UTC");
    expect(moved).toEqual({ title: "Standup", startDate: "2026-03-04T10:00:00Z", endDate: "2026-03-04T11:30:00Z", isAllDay: false });
  });

  it("dropped on another day outside the grid, a timed event keeps its time of day in the calendar's zone", () => {
    // 09:00 in Berlin, before and after the change of clocks.
    const moved = movedTimes(event("2026-03-27T08:00:00Z", "2026-03-27T09:00:00Z"), "2026-03-27", "2026-03-30", null, "Europe/Berlin");
    expect(moved).toMatchObject({ startDate: "2026-03-30T07:00:00Z", endDate: "2026-03-30T08:00:00Z" });
  });

  it("an all-day event of two days moved one day later keeps two days; a drop that changes nothing does nothing", () => {
    const trip = event("2026-03-02T00:00:00Z", "2026-03-04T00:00:00Z", true);
    expect(movedTimes(trip, "2026-03-03", "2026-03-04", null, "UTC")).toEqual({ title: "Standup", startDate: "2026-03-03", endDate: "2026-03-04", isAllDay: true });
    expect(movedTimes(trip, "2026-03-03", "2026-03-03", 600, "UTC")).toBeNull();
    expect(movedTimes(event("2026-03-02T10:00:00Z", "2026-03-02T11:00:00Z"), "2026-03-02", "2026-03-02", 600, "UTC")).toBeNull();
  });
});

describe("the event form", () => {
  it("creates all-day events on the date itself and timed ones at the times in the calendar's zone", () => {
    expect(newEventTimes({ title: " Trip ", date: "2026-03-04", allDay: true, start: "09:00", end: "10:00" }, "UTC")).toEqual({ title: "Trip", startDate: "2026-03-04", endDate: "2026-03-04", isAllDay: true });
    expect(newEventTimes({ title: "Call", date: "2026-03-04", allDay: false, start: "09:00", end: "10:15" }, "Europe/Berlin")).toMatchObject({ startDate: "2026-03-04T08:00:00Z", endDate: "2026-03-04T09:15:00Z" });
  });

  it("moves an edited event by the days to its new date: all-day keeps its span, timed takes the new times", () => {
    const trip = event("2026-03-02T00:00:00Z", "2026-03-05T00:00:00Z", true);
    expect(editedTimes(trip, { title: "Trip", date: "2026-03-09", allDay: true, start: "09:00", end: "10:00" }, "UTC")).toMatchObject({ startDate: "2026-03-09", endDate: "2026-03-11" });
    const night = event("2026-03-02T22:00:00Z", "2026-03-03T01:00:00Z");
    expect(editedTimes(night, { title: "Night", date: "2026-03-04", allDay: false, start: "21:00", end: "02:00" }, "UTC")).toEqual({
      title: "Night", startDate: "2026-03-04T21:00:00Z", endDate: "2026-03-05T02:00:00Z", isAllDay: false,
    });
  });
});
