// The "New scheduled file" form's checks in their order, and the day it opens on.
import { describe, expect, it } from "vitest";
import { newPostDay, newPostProblem } from "../../../../src/model/socials/workspace/newPost";

// 2026-03-28 10:00 in Warsaw; the clocks there go forward at 02:00 on 2026-03-29.
const NOW = Date.parse("2026-03-28T09:00:00Z");
const GOOD = { title: "Launch", folder: "/lib/Notes", date: "2026-03-30", time: "09:00", timezone: "Europe/Warsaw" };

describe("the new scheduled file's checks", () => {
  it.each([
    ["a blank title", { title: "  " }, ["/lib/Notes"], "Enter a title for the new file."],
    ["no folders at all", {}, [], "Create a folder before adding a scheduled Socials file."],
    ["no folder chosen", { folder: "" }, ["/lib/Notes"], "Choose a folder for the new file."],
    ["a day that does not exist", { date: "2026-02-30" }, ["/lib/Notes"], "Choose a valid schedule date."],
    ["a time past 23:59", { time: "24:00" }, ["/lib/Notes"], "Choose a valid schedule time."],
    ["an unknown zone", { timezone: "Mars/Olympus" }, ["/lib/Notes"], "Enter a valid IANA timezone, such as Europe/Warsaw."],
    ["a time the clocks skip", { date: "2026-03-29", time: "02:30" }, ["/lib/Notes"], "That local time does not exist in this timezone. Choose another time."],
    ["a time already past", { date: "2026-03-28", time: "09:59" }, ["/lib/Notes"], "The schedule must be in the future."],
    ["everything in order", {}, ["/lib/Notes"], null],
  ])("with %s", (_, patch, folders, problem) => {
    expect(newPostProblem({ ...GOOD, ...patch }, folders, NOW)).toBe(problem);
  });
});

describe("the day New post opens on", () => {
  it.each([
    ["today while the default time is still to come", "11:00", "2026-03", "2026-03-28"],
    ["tomorrow once it has passed today", "09:00", "2026-03", "2026-03-29"],
    ["the next day on which a skipped time exists", "02:30", "2026-03", "2026-03-30"],
    ["the first of another shown month", "09:00", "2026-05", "2026-05-01"],
  ])("is %s", (_, time, month, day) => {
    expect(newPostDay(month, time, "Europe/Warsaw", NOW)).toBe(day);
  });
});
