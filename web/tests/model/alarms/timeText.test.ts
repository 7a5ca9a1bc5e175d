// @vitest-environment node
import { describe, expect, it } from "vitest";
import { alarmPresets, loadFileAlarms, parseTimeText, snoozePresets, timePreview, TIME_TEXT_HELP } from "../../../src/model/alarms";

// Friday 2026-03-13 10:20:30 local time.
const NOW = new Date(2026, 2, 13, 10, 20, 30);

function local(date: Date | null): string | null {
  if (!date) return null;
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())} ${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

describe("free-text times", () => {
  const cases: [string, string | null, { dayFirst?: boolean; firstDay?: number }?][] = [
    ["in 5 minutes", "2026-03-13 10:26"],
    ["in 1 minute", "2026-03-13 10:22"],
    ["in 1.5 hours", "2026-03-13 11:51"],
    ["in 1.5 days", null],
    ["an hour", "2026-03-13 11:21"],
    ["2 days", "2026-03-15 09:00"],
    ["in 2 weeks", "2026-03-27 09:00"],
    ["1 month", "2026-04-13 09:00"],
    ["in 0 days", null],
    ["at 3", "2026-03-13 15:00"],
    ["3pm", "2026-03-13 15:00"],
    ["15:30", "2026-03-13 15:30"],
    ["15h30", "2026-03-13 15:30"],
    ["13pm", null],
    ["25:00", null],
    ["9am", "2026-03-14 09:00"],
    ["tonight", "2026-03-13 20:00"],
    ["this evening", "2026-03-13 18:00"],
    ["10", "2026-03-14 10:00"],
    ["fri", "2026-03-20 09:00"],
    ["fri 3pm", "2026-03-20 15:00"],
    ["next monday at 5", "2026-03-16 17:00"],
    ["1 mo", "2026-04-13 09:00"],
    ["mo", null],
    ["tomorrow 8:15", "2026-03-14 08:15"],
    ["today, 11am", "2026-03-13 11:00"],
    ["weekend", "2026-03-14 09:00"],
    ["next week", "2026-03-16 09:00"],
    ["next week", "2026-03-15 09:00", { firstDay: 0 }],
    ["next month", "2026-04-13 09:00"],
    ["oct 12", "2026-10-12 09:00"],
    ["oct 12th 2027", "2027-10-12 09:00"],
    ["12th of october", "2026-10-12 09:00"],
    ["sept 3", "2026-09-03 09:00"],
    ["jan 5", "2027-01-05 09:00"],
    ["2/3", "2027-02-03 09:00"],
    ["2/3", "2027-03-02 09:00", { dayFirst: true }],
    ["2.3", "2027-03-02 09:00"],
    ["31.4", null],
    ["2026-12-24 18:00", "2026-12-24 18:00"],
    ["1/2/27", "2027-01-02 09:00"],
    ["wedn", "2026-03-18 09:00"],
    ["weds", null],
    ["fr", null],
    ["in the afternoon", "2026-03-13 14:00"],
    ["noon", "2026-03-13 12:00"],
    ["morning", "2026-03-14 09:00"],
    ["at 7", "2026-03-14 07:00"],
    ["on monday 7:45am", "2026-03-16 07:45"],
    ["12 oct", "2026-10-12 09:00"],
    ["feb 29", null],
    ["13/13", null],
    ["yesterday", null],
    ["", null],
  ];
  it.each(cases)("%s → %s", (text, expected, options) => {
    expect(local(parseTimeText(text, NOW, options ?? {}))).toBe(expected);
  });
});

describe("free-text times at other moments", () => {
  it("does not move tonight to tomorrow once it has passed, unlike other times", () => {
    const late = new Date(2026, 2, 13, 21, 0);
    expect(parseTimeText("tonight", late)).toBeNull();
    expect(local(parseTimeText("evening", late))).toBe("2026-03-14 18:00");
  });
  it("clamps months to their last day", () => {
    expect(local(parseTimeText("in 1 month", new Date(2026, 0, 31, 8, 0)))).toBe("2026-02-28 09:00");
  });
});

describe("the typed time's preview", () => {
  it("shows the time it names with the year only when it is not this year, or the help", () => {
    const now = NOW.getTime();
    const soon = timePreview("tomorrow 8:15", now, 1);
    expect(soon.at).toBe(new Date(2026, 2, 14, 8, 15).getTime());
    expect(soon.label).toMatch(/14.*8:15.*↵$/);
    expect(soon.label).not.toMatch(/2026/);
    expect(timePreview("oct 12th 2027", now, 1).label).toMatch(/2027/);
    expect(timePreview("someday", now, 1)).toEqual({ at: null, label: TIME_TEXT_HELP });
    expect(timePreview("", now, 1).at).toBeNull();
  });
});

describe("presets", () => {
  const labels = (now: Date) => snoozePresets(now).map((p) => p.label);
  it("offers the evening but not later today at 16:30, and only this morning at 04:00", () => {
    expect(labels(new Date(2026, 2, 12, 16, 30))).toEqual(["This evening", "Tomorrow", "This weekend", "Next week", "In a month"]);
    expect(labels(new Date(2026, 2, 12, 4, 0))).toEqual(["This morning", "Tomorrow", "This weekend", "Next week", "In a month"]);
    expect(labels(new Date(2026, 2, 12, 10, 15))).toContain("Later today");
  });
  it("keeps one of presets with the same time", () => {
    // Sunday: tomorrow is Monday 9:00, which is also next week's first day.
    expect(labels(new Date(2026, 2, 15, 12, 0))).toEqual(["Later today", "This evening", "Tomorrow", "In a month"]);
  });
  it("rounds alarm presets to the minute", () => {
    expect(alarmPresets(NOW).map((p) => local(new Date(p.at)))).toEqual(["2026-03-13 10:26", "2026-03-13 10:36", "2026-03-13 11:21", "2026-03-14 09:00"]);
  });
});

describe("saved alarms", () => {
  it("keeps only well-formed alarms and known sounds", () => {
    const loaded = loadFileAlarms({
      sound: "gong",
      alarms: { "/a.md": { at: 5, sound: "bell", firedAt: 3, hidden: true }, "/b.md": { at: "soon" }, "/c.md": { at: 7, sound: "x", hidden: "yes" } },
    });
    expect(loaded).toEqual({ sound: "chime", alarms: { "/a.md": { at: 5, sound: "bell", firedAt: 3, hidden: true }, "/c.md": { at: 7, sound: "chime" } } });
    expect(loadFileAlarms([1])).toEqual({ sound: "chime", alarms: {} });
  });
});
