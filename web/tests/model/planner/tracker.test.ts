// @vitest-environment node
import { describe, expect, it } from "vitest";
import { createGenerationToken, eventFetchKey, fetchRange, readTracker, trackerResetDue, writeTracker } from "../../../src/model/planner";

describe("Tracker file", () => {
  it.each([
    ["a missing file", null, { habits: [], notes: "" }],
    ["text without front matter", "just notes\n", { habits: [], notes: "just notes\n" }],
    ["habits and notes", '---\n{"habits":[{"id":"h"}]}\n---\n\nNotes\n', { habits: [{ id: "h" }], notes: "Notes\n" }],
    ["pages with the current page clamped", '---\n{"habits":[],"notepadPages":["one","two"],"notepadCurrentPage":7}\n---\n\nignored',
      { habits: [], notes: "two", notepadPages: ["one", "two"], notepadCurrentPage: 1 }],
    ["modules, keeping members of the right kind", '---\n{"habits":[],"modules":{"m":{"notes":"n","notepadPages":[1],"habits":"x"},"bad":3,"empty":{}}}\n---\n',
      { habits: [], notes: "", modules: { m: { notes: "n" }, empty: {} } }],
  ])("reads %s", (_, text, expected) => {
    expect(readTracker(text)).toEqual(expected);
  });

  it.each([
    ["---\n{}\nno closing line", "Tracker front matter is incomplete"],
    ["---\nhabits: []\n---\n", "Failed to parse Tracker.md front matter"],
  ])("fails to read %j", (text, message) => {
    expect(() => readTracker(text)).toThrow(message);
  });

  it("writes compact JSON front matter, a blank line and the notes, and reads back the same", () => {
    const tracker = { habits: [{ id: "h" }], notes: "n", notepadPages: ["n", "p2"], notepadCurrentPage: 0, modules: { m: { habits: [], notes: "x" } } };
    const text = writeTracker(tracker);
    expect(text).toBe('---\n{"habits":[{"id":"h"}],"notepadPages":["n","p2"],"notepadCurrentPage":0,"modules":{"m":{"habits":[],"notes":"x"}}}\n---\n\nn');
    expect(readTracker(text)).toEqual(tracker);
    expect(writeTracker({ habits: [], notes: "", notepadPages: [] })).toBe('---\n{"habits":[]}\n---\n\n');
  });
});

describe("weekly tracker reset", () => {
  it.each([
    ["a reset in an earlier week", "2026-03-04", "Monday", "2026-02-25", { due: true, completedWeek: "2026-02-23" }],
    ["a reset earlier this week", "2026-03-04", "Monday", "2026-03-02", { due: false }],
    ["no reset yet, on the first day", "2026-03-02", "Monday", null, { due: true, completedWeek: "2026-02-23" }],
    ["no reset yet, mid-week", "2026-03-04", "Monday", null, { due: false }],
    ["a Sunday-first week", "2026-03-01", "Sunday", "2026-02-28", { due: true, completedWeek: "2026-02-22" }],
    ["an unreadable last reset, on the first day", "2026-03-02", "Monday", "2026-02-30", { due: true, completedWeek: "2026-02-23" }],
    ["an unreadable last reset, mid-week", "2026-03-04", "Monday", "last week", { due: false }],
  ])("%s", (_, today, first, last, expected) => {
    expect(trackerResetDue(today, first, last)).toEqual(expected);
  });
});

describe("load helpers", () => {
  it("lets only the latest generation apply", () => {
    const token = createGenerationToken();
    const first = token.begin();
    const second = token.begin();
    expect([token.owns(first), token.owns(second)]).toEqual([false, true]);
    token.invalidate();
    expect(token.owns(second)).toBe(false);
  });

  it.each([
    ["a week across the spring change", "2026-03-23", "2026-03-29", "Europe/Berlin", { start: "2026-03-22T23:00:00.000Z", end: "2026-03-29T22:00:00.000Z" }],
    ["one day in New York", "2026-11-01", "2026-11-01", "America/New_York", { start: "2026-11-01T04:00:00.000Z", end: "2026-11-02T05:00:00.000Z" }],
    ["instants pass unchanged", "2026-03-23T10:00:00Z", "2026-03-24T10:00:00Z", "UTC", { start: "2026-03-23T10:00:00Z", end: "2026-03-24T10:00:00Z" }],
  ])("turns %s into a fetch range", (_, start, end, zone, expected) => {
    expect(fetchRange(start, end, zone)).toEqual(expected);
  });

  it("keys an event fetch by calendars, zone midnights without milliseconds, and the zone", () => {
    expect(eventFetchKey(["a", "b"], "2026-03-29T12:34:56.789Z", "2026-03-30T01:00:00Z", "Europe/Berlin")).toBe(
      '[["a","b"],"2026-03-28T23:00:00Z","2026-03-29T22:00:00Z","Europe/Berlin"]',
    );
  });
});
