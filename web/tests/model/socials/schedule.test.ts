import { describe, expect, it } from "vitest";
import { nextOccurrence, wallTimeInstant } from "../../../src/model/socials/schedule";

describe("wall times in a zone", () => {
  it.each([
    ["a summer time in Berlin", "2026-07-01T09:00", "Europe/Berlin", "2026-07-01T07:00:00.000Z"],
    ["a winter time in Berlin, with seconds", "2026-01-15T09:00:30", "Europe/Berlin", "2026-01-15T08:00:30.000Z"],
    ["the first of a repeated hour when clocks go back", "2026-10-25T02:30", "Europe/Berlin", "2026-10-25T00:30:00.000Z"],
    ["New York", "2026-03-20T18:45", "America/New_York", "2026-03-20T22:45:00.000Z"],
  ])("%s", (_, wall, zone, iso) => {
    expect(new Date(wallTimeInstant(wall, zone)!).toISOString()).toBe(iso);
  });

  it.each([
    ["skipped when clocks spring forward", "2026-03-29T02:30", "Europe/Berlin"],
    ["skipped in New York", "2026-03-08T02:15", "America/New_York"],
    ["not a real date", "2026-02-30T09:00", "Europe/Berlin"],
    ["not zero-padded", "2026-3-01T09:00", "Europe/Berlin"],
    ["an hour past the day", "2026-03-01T24:00", "Europe/Berlin"],
    ["an unknown zone", "2026-03-01T09:00", "Mars/Olympus"],
  ])("is invalid when %s", (_, wall, zone) => {
    expect(wallTimeInstant(wall, zone)).toBeNull();
  });
});

describe("the next occurrence of a daily time", () => {
  const now = Date.parse("2026-07-01T10:00:00Z"); // 12:00 in Berlin
  it.each([
    ["later today", "18:00", "2026-07-01T16:00:00.000Z"],
    ["tomorrow once today's has passed", "09:00", "2026-07-02T07:00:00.000Z"],
    ["tomorrow for the very minute now", "12:00", "2026-07-02T10:00:00.000Z"],
  ])("%s", (_, time, iso) => {
    expect(new Date(nextOccurrence(time, "Europe/Berlin", now)).toISOString()).toBe(iso);
  });

  it("skips a day on which the time does not exist", () => {
    const before = Date.parse("2026-03-28T12:00:00Z");
    expect(new Date(nextOccurrence("02:30", "Europe/Berlin", Date.parse("2026-03-28T00:00:00Z"))).toISOString()).toBe("2026-03-28T01:30:00.000Z");
    expect(new Date(nextOccurrence("02:30", "Europe/Berlin", before)).toISOString()).toBe("2026-03-30T00:30:00.000Z");
  });

  it.each(["24:00", "9:00", "12:60"])("refuses %s", (time) => {
    expect(() => nextOccurrence(time, "Europe/Berlin", now)).toThrow(`Invalid schedule time: ${time}`);
  });
});
