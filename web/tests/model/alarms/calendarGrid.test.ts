import { describe, expect, it } from "vitest";
import { canGoBack, dayTimes, initialTimeIndex, monthGrid, TIMES_PER_DAY, weekdayHeads } from "../../../src/model/alarms";

// Friday 2026-03-13 10:20.
const NOW = new Date(2026, 2, 13, 10, 20);
const dayOf = (date: Date) => `${date.getMonth() + 1}/${date.getDate()}`;

describe("month grid", () => {
  it.each([
    // March 2026 starts on a Sunday: from Monday it needs six rows, from Sunday five.
    [new Date(2026, 2, 1), 1, 6, "2/23", "4/5"],
    [new Date(2026, 2, 1), 0, 5, "3/1", "4/4"],
    // February 2026 fits four weeks from Sunday but still shows five rows when the sixth holds none of it.
    [new Date(2026, 1, 1), 0, 5, "2/1", "3/7"],
  ])("%s from weekday %i has %i rows from %s to %s", (month, firstDay, rows, first, last) => {
    const weeks = monthGrid(month, firstDay, NOW);
    expect(weeks).toHaveLength(rows);
    expect(dayOf(weeks[0]![0]!.date)).toBe(first);
    expect(dayOf(weeks.at(-1)!.at(-1)!.date)).toBe(last);
    expect(weeks.every((week) => week.length === 7 && week[0]!.date.getDay() === firstDay)).toBe(true);
  });

  it("marks past days, today and the days of other months", () => {
    const days = monthGrid(NOW, 1, NOW).flat();
    const find = (m: number, d: number) => days.find((day) => day.date.getMonth() === m && day.date.getDate() === d)!;
    expect(find(2, 12)).toMatchObject({ past: true, today: false, inMonth: true });
    expect(find(2, 13)).toMatchObject({ past: false, today: true });
    expect(find(1, 23)).toMatchObject({ past: true, inMonth: false });
    expect(find(3, 5)).toMatchObject({ past: false, inMonth: false });
  });

  it("heads the weekdays with two letters from the first day, and goes back no further than this month", () => {
    expect(weekdayHeads(1)).toEqual(["Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"]);
    expect(weekdayHeads(0)[0]).toBe("Su");
    expect(canGoBack(new Date(2026, 2, 1), NOW)).toBe(false);
    expect(canGoBack(new Date(2026, 3, 1), NOW)).toBe(true);
  });
});

describe("times of the chosen day", () => {
  it("offers 96 quarter hours, the past ones disabled, scrolled to the first still ahead or to 9:00", () => {
    const today = dayTimes(NOW, NOW);
    expect(today).toHaveLength(TIMES_PER_DAY);
    expect(new Date(today[95]!.at).getHours()).toBe(23);
    expect(new Date(today[95]!.at).getMinutes()).toBe(45);
    expect(today.filter((time) => time.past)).toHaveLength(42);
    expect(initialTimeIndex(NOW, NOW)).toBe(42);
    expect(new Date(today[42]!.at).getHours() * 60 + new Date(today[42]!.at).getMinutes()).toBe(10 * 60 + 30);
    expect(initialTimeIndex(new Date(2026, 2, 20), NOW)).toBe(36);
    expect(dayTimes(new Date(2026, 2, 20), NOW).some((time) => time.past)).toBe(false);
  });
});
