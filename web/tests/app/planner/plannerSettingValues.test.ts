import { describe, expect, it } from "vitest";
import { frameDefaults } from "../../../src/app/frameSettings";
import { plannerSettingValues } from "../../../src/app/planner/plannerSettingValues";

describe("the planner's settings", () => {
  it("read a missing key as the default a fresh install saves", () => {
    expect(plannerSettingValues({})).toEqual(plannerSettingValues(frameDefaults()));
  });

  it.each([
    ["Day Numbers", "showDayNumbers", false],
    ["All projects", "plannerShowAllProjects", true],
    ["Create Event", "eventCreateMode", "inline"],
  ] as const)("default %s to what the settings show (%s: %j)", (_, key, expected) => {
    expect(plannerSettingValues({})[key]).toBe(expected);
    expect(frameDefaults()[key]).toBe(expected);
  });

  it.each([
    ["a saved switch", { showDayNumbers: true }, "showDayNumbers", true],
    ["a switch saved as text", { showDayNumbers: "yes" }, "showDayNumbers", false],
    ["an hour past the day", { plannerHourEnd: 30 }, "plannerHourEnd", 24],
    ["an unknown weekday", { firstDay: "Someday" }, "firstDay", "Monday"],
    ["weekdays among other words", { hiddenPlannerDays: ["Saturday", "Funday", 3] }, "hiddenPlannerDays", ["Saturday"]],
  ] as const)("keep %s when usable and repair it otherwise", (_, saved, key, expected) => {
    expect(plannerSettingValues(saved)[key]).toEqual(expected);
  });
});
