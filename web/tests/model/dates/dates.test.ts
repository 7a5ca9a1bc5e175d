// @vitest-environment node
import { execFileSync } from "node:child_process";
import { afterEach, describe, expect, it, vi } from "vitest";
import { seededRandom } from "../../seededRandom";
import {
  addDays,
  clockInZone,
  clockLabelInZone,
  compactTimeLabel,
  dateLabel,
  dateTimeLabel,
  dayAt,
  dayKeyInZone,
  dayOnCalendar,
  daysBetween,
  eventDays,
  instantFromZoneClock,
  isTimeZone,
  monthOf,
  partOfDayHour,
  relativeTimeLabel,
  shiftDays,
  todayKey,
  weekdayOf,
  weekStart,
} from "../../../src/model/dates";

// Local dates below are built while the file is collected, so the zone is fixed first.
vi.hoisted(() => {
  process.env.TZ = "Europe/Berlin";
});
afterEach(() => {
  vi.useRealTimers();
});

// tzdata as the system's `date` reads it: seconds since the epoch of a local wall clock.
function tzdataEpoch(zone: string, wall: string): number | null {
  try {
    return Number(execFileSync("date", ["-d", wall, "+%s"], { env: { ...process.env, TZ: zone }, encoding: "utf8" }).trim());
  } catch {
    return null; // the wall clock does not exist in that zone
  }
}
function tzdataWall(zone: string, epochSeconds: number): string {
  return execFileSync("date", ["-d", `@${epochSeconds}`, "+%F %H:%M"], { env: { ...process.env, TZ: zone }, encoding: "utf8" }).trim();
}

describe("day keys", () => {
  it.each([
    ["2026-02-28", 1, "2026-03-01"],
    ["2028-02-28", 1, "2028-02-29"],
    ["2026-03-01", -1, "2026-02-28"],
    ["2026-12-31", 1, "2027-01-01"],
    ["2026-03-28", 2, "2026-03-30"], // across the spring change in the local zone
    ["2026-10-24", 7, "2026-10-31"],
  ])("addDays(%s, %i) is %s", (key, days, expected) => {
    expect(addDays(key, days)).toBe(expected);
    expect(daysBetween(key, expected)).toBe(days);
  });

  it("todayKey reads the local calendar day, not the UTC one", () => {
    expect(todayKey(new Date("2026-06-30T22:30:00Z"))).toBe("2026-07-01");
    vi.useFakeTimers({ now: new Date("2026-01-05T23:59:00+01:00") });
    expect(todayKey()).toBe("2026-01-05");
  });

  it.each(["2026-02-30", "2026-13-01", "26-01-01", ""])("refuses the malformed key %j", (key) => {
    expect(() => addDays(key, 1)).toThrow(RangeError);
  });

  it.each([
    // start, end, from, to → new start, new end
    ["2026-03-02", "2026-03-04", "2026-03-02", "2026-03-09", "2026-03-09", "2026-03-11"],
    ["2026-03-02", "2026-03-02", "2026-03-05", "2026-03-01", "2026-02-26", "2026-02-26"],
    ["2026-03-05", "2026-03-02", "2026-03-05", "2026-03-06", "2026-03-06", "2026-03-06"], // end before start keeps one day
  ])("shiftDays(%s…%s) by %s→%s", (start, end, from, to, startDate, endDate) => {
    expect(shiftDays(start, end, from, to)).toEqual({ startDate, endDate });
  });
});

describe("time zones against tzdata", () => {
  it.each(["America/New_York", "Europe/Berlin", "Asia/Kolkata", "UTC"])("knows %s", (zone) => {
    expect(isTimeZone(zone)).toBe(true);
  });
  it.each(["Mars/Olympus", "", "Europe/"])("does not know %j", (zone) => {
    expect(isTimeZone(zone)).toBe(false);
  });

  // Instants around the DST changes of 2026 in zones on both hemispheres.
  const zoneCases: [string, string][] = [
    ["America/New_York", "2026-03-08T06:59:00Z"],
    ["America/New_York", "2026-03-08T07:00:00Z"],
    ["America/New_York", "2026-11-01T05:30:00Z"],
    ["America/New_York", "2026-11-01T06:30:00Z"],
    ["Europe/Berlin", "2026-03-29T00:59:00Z"],
    ["Europe/Berlin", "2026-10-25T00:30:00Z"],
    ["Europe/Berlin", "2026-10-25T01:30:00Z"],
    ["Australia/Sydney", "2026-04-04T15:30:00Z"],
    ["Australia/Sydney", "2026-04-04T16:30:00Z"],
    ["Asia/Kathmandu", "2026-01-01T18:14:00Z"],
    ["Pacific/Kiritimati", "2026-07-01T10:00:00Z"],
  ];
  it.each(zoneCases)("reads the day and clock of an instant in %s at %s", (zone, iso) => {
    const [day, time] = tzdataWall(zone, Date.parse(iso) / 1000).split(" ");
    expect(dayKeyInZone(iso, zone)).toBe(day);
    const { hours, minutes } = clockInZone(new Date(iso), zone);
    expect(`${String(hours).padStart(2, "0")}:${String(minutes).padStart(2, "0")}`).toBe(time);
  });

  it.each([
    ["America/New_York", "2026-03-08", "01:59"],
    ["America/New_York", "2026-03-08", "03:00"],
    ["America/New_York", "2026-11-01", "00:30"],
    ["America/New_York", "2026-11-01", "02:00"],
    ["Europe/Berlin", "2026-03-29", "03:30"],
    ["Europe/Berlin", "2026-10-25", "03:00"],
    ["Australia/Sydney", "2026-10-04", "03:00"],
    ["Australia/Lord_Howe", "2026-04-05", "02:15"],
    ["Asia/Kolkata", "2026-06-15", "23:59"],
  ])("instantFromZoneClock agrees with tzdata in %s on %s at %s", (zone, day, time) => {
    const expected = tzdataEpoch(zone, `${day} ${time}`);
    expect(expected).not.toBeNull();
    expect(instantFromZoneClock(day, time, zone)).toBe(new Date(expected! * 1000).toISOString());
  });

  it.each([
    ["America/New_York", "2026-03-08", "02:30"],
    ["Europe/Berlin", "2026-03-29", "02:30"],
  ])("a wall clock skipped in %s on %s at %s converges to an instant beside the gap", (zone, day, time) => {
    expect(tzdataEpoch(zone, `${day} ${time}`)).toBeNull();
    const instant = instantFromZoneClock(day, time, zone)!;
    expect(dayKeyInZone(instant, zone)).toBe(day);
    expect(["01:30", "03:30"]).toContain(tzdataWall(zone, Date.parse(instant) / 1000).split(" ")[1]);
  });

  it.each([
    ["2026-02-30", "10:00"],
    ["2026-03-01", "24:00"],
    ["2026-03-01", "9:00"],
  ])("instantFromZoneClock refuses %s %s", (day, time) => {
    expect(instantFromZoneClock(day, time, "UTC")).toBeNull();
  });

  it("fails with its sentence for a zone the platform cannot format", () => {
    expect(() => dayKeyInZone(0, "Mars/Olympus")).toThrow("Unable to format a calendar date in Mars/Olympus");
  });

  it.each([
    ["2026-07-04T16:05:00Z", "America/New_York", "12:05 PM"],
    ["2026-07-04T04:00:00Z", "America/New_York", "12:00 AM"],
    ["2026-07-04T21:09:00Z", "Europe/Berlin", "11:09 PM"],
  ])("clockLabelInZone(%s, %s) is %s", (iso, zone, label) => {
    expect(clockLabelInZone(iso, zone)).toBe(label);
  });

  it.each([
    ["midnight to midnight", "2026-05-10T04:00:00Z", "2026-05-11T04:00:00Z", "2026-05-10", "2026-05-10"],
    ["ending 00:30 the next day", "2026-05-10T04:00:00Z", "2026-05-11T04:30:00Z", "2026-05-10", "2026-05-10"],
    ["three whole days", "2026-05-10T04:00:00Z", "2026-05-13T04:00:00Z", "2026-05-10", "2026-05-12"],
    ["no duration", "2026-05-10T15:00:00Z", "2026-05-10T15:00:00Z", "2026-05-10", "2026-05-10"],
    ["across the autumn change", "2026-10-31T04:00:00Z", "2026-11-02T05:00:00Z", "2026-10-31", "2026-11-01"],
  ])("eventDays in New York: %s", (_, start, end, startDate, endDate) => {
    expect(eventDays(start, end, "America/New_York")).toEqual({ startDate, endDate });
  });

  it.each([
    // Wednesday 2026-03-11 in Tokyo, while it is still Tuesday in UTC
    ["2026-03-10T20:00:00Z", "Asia/Tokyo", "Monday", 0, "2026-03-09"],
    ["2026-03-10T20:00:00Z", "Asia/Tokyo", "Sunday", 0, "2026-03-08"],
    ["2026-03-10T20:00:00Z", "Asia/Tokyo", "Wednesday", 0, "2026-03-11"],
    ["2026-03-10T20:00:00Z", "Asia/Tokyo", "Thursday", 1, "2026-03-12"],
    ["2026-03-10T20:00:00Z", "UTC", "Someday", 0, "2026-03-09"],
    ["2026-03-10T20:00:00Z", "UTC", "Monday", -1, "2026-03-02"],
  ])("weekStart(%s, %s, %s, %i) is %s", (iso, zone, first, weeks, expected) => {
    expect(weekStart(iso, zone, first, weeks)).toBe(expected);
  });
});

describe("seeded sweep against tzdata", () => {
  const random = seededRandom(20260316);
  // Instants between 2024 and 2030, many of them within two hours of a DST change.
  const instants = Array.from({ length: 300 }, (_, i) => {
    const base = Date.UTC(2024, 0, 1) + Math.floor(random() * 6 * 365 * 86_400) * 1000;
    const nearChange = [Date.UTC(2026, 2, 8, 7), Date.UTC(2026, 2, 29, 1), Date.UTC(2026, 9, 25, 1), Date.UTC(2026, 10, 1, 6), Date.UTC(2026, 3, 4, 16)];
    const instant = i % 2 === 0 ? base : nearChange[i % nearChange.length]! + Math.floor((random() - 0.5) * 4 * 3600) * 1000;
    return Math.floor(instant / 60_000) * 60;
  });

  it.each(["America/New_York", "Europe/Berlin", "Australia/Sydney", "Asia/Kolkata", "America/Santiago"])("%s", (zone) => {
    const walls = execFileSync("date", ["-f", "-", "+%F %H:%M"], {
      input: instants.map((seconds) => `@${seconds}`).join("\n"),
      env: { ...process.env, TZ: zone },
      encoding: "utf8",
    }).trim().split("\n");
    instants.forEach((seconds, i) => {
      const [day, time] = walls[i]!.split(" ");
      const { hours, minutes } = clockInZone(seconds * 1000, zone);
      expect([dayKeyInZone(seconds * 1000, zone), `${String(hours).padStart(2, "0")}:${String(minutes).padStart(2, "0")}`]).toEqual([day, time]);
      // The way back may land on the other of two instants showing the same wall clock.
      const back = instantFromZoneClock(day!, time!, zone)!;
      const again = clockInZone(back, zone);
      expect([dayKeyInZone(back, zone), again.hours, again.minutes]).toEqual([day, hours, minutes]);
    });
  });
});

describe("labels", () => {
  // Wednesday 11 March 2026, 09:00 in Berlin
  const now = new Date(2026, 2, 11, 9, 0);
  const at = (month: number, day: number, hours: number, minutes: number, year = 2026) => new Date(year, month - 1, day, hours, minutes);

  it.each([
    ["later today", at(3, 11, 14, 5), "2:05 PM", "2:05 PM"],
    ["earlier today", at(3, 11, 7, 0), "7:00 AM", "7:00 AM"],
    ["tomorrow", at(3, 12, 8, 30), "Tomorrow 8:30 AM", "Thu 8:30 AM"],
    ["in five days", at(3, 16, 18, 0), "Mon 6:00 PM", "Mon 6:00 PM"],
    ["the last minute before the seventh day", at(3, 17, 23, 59), "Tue 11:59 PM", "Tue 11:59 PM"],
    ["the seventh day", at(3, 18, 0, 0), "Mar 18", "Wed, Mar 18"],
    ["next year", at(1, 2, 10, 0, 2027), "Jan 2, 2027", "Sat, Jan 2, 2027"],
    ["yesterday", at(3, 10, 10, 0), "Mar 10", "Tue, Mar 10"],
  ])("%s", (_, date, relative, compact) => {
    expect(relativeTimeLabel(date, now, "en-US")).toBe(relative);
    expect(compactTimeLabel(date, now, "en-US")).toBe(compact);
  });

  it("writes the date label with the year only when it is not this year", () => {
    expect(dateLabel(at(3, 20, 0, 0), now, "en-US")).toBe("Fri, Mar 20");
    expect(dateLabel(at(3, 20, 0, 0, 2025), now, "en-US")).toBe("Thu, Mar 20, 2025");
    expect(dateTimeLabel(at(3, 20, 16, 45), now, "en-US")).toBe("Fri, Mar 20, 4:45 PM");
  });

  it("follows the locale's hour form", () => {
    expect(relativeTimeLabel(at(3, 11, 14, 5), now, "de-DE")).toBe("14:05");
  });
});

describe("typed time grammar", () => {
  it.each([
    ["wed", 3],
    ["wedn", 3],
    ["Wednesday", 3],
    ["weds", null],
    ["we", null],
    ["sun", 0],
    ["saturday", 6],
    ["thurs", 4],
    ["tues", 2],
    ["mond", 1],
    ["fridays", null],
  ])("weekdayOf(%j) is %j", (word, expected) => {
    expect(weekdayOf(word)).toBe(expected);
  });

  it.each([
    ["jan", 1],
    ["January", 1],
    ["sept", 9],
    ["sep", 9],
    ["septe", 9],
    ["decem", 12],
    ["ma", null],
    ["mar", 3],
    ["mayo", null],
    ["juli", null],
  ])("monthOf(%j) is %j", (word, expected) => {
    expect(monthOf(word)).toBe(expected);
  });

  it.each([
    ["morning", 9],
    ["noon", 12],
    ["midday", 12],
    ["Afternoon", 14],
    ["evening", 18],
    ["tonight", 20],
    ["night", 20],
    ["dawn", null],
    ["constructor", null],
  ])("partOfDayHour(%j) is %j", (word, expected) => {
    expect(partOfDayHour(word)).toBe(expected);
  });

  const typedOn = new Date(2026, 0, 10, 15, 0);
  it.each([
    ["5 January typed on 10 January", 1, 5, undefined, [2027, 1, 5]],
    ["today", 1, 10, undefined, [2026, 1, 10]],
    ["later this year", 3, 1, undefined, [2026, 3, 1]],
    ["a two-digit year", 3, 1, 27, [2027, 3, 1]],
    ["a four-digit past year", 3, 1, 2025, [2025, 3, 1]],
    ["31 April", 4, 31, undefined, null],
    ["29 February of a common year", 2, 29, 2026, null],
    ["29 February of a leap year", 2, 29, 28, [2028, 2, 29]],
  ] as const)("dayOnCalendar for %s", (_, month, day, year, expected) => {
    const date = dayOnCalendar(typedOn, month, day, year);
    expect(date && [date.getFullYear(), date.getMonth() + 1, date.getDate(), date.getHours()]).toEqual(expected && [...expected, 0]);
  });

  it("dayAt keeps the hour across the spring change", () => {
    const result = dayAt(new Date(2026, 2, 28, 22, 10), 1, 9);
    expect([result.getDate(), result.getHours(), result.getMinutes()]).toEqual([29, 9, 0]);
    expect(result.toISOString()).toBe("2026-03-29T07:00:00.000Z");
  });
});
