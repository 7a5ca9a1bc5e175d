import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createPlannerKeys, steppedDay, steppedItem, type PlannerSelection } from "../../../src/app/planner/plannerKeys";
import type { WeekdayName } from "../../../src/model/appState/types";
import { createStateCell, type StateCell } from "../../../src/stores/activation";

describe("stepping through days and items", () => {
  const days: WeekdayName[] = ["Monday", "Tuesday", "Wednesday"];
  it.each([
    ["the next day", "Monday", 1, { day: "Tuesday" }],
    ["the day before", "Wednesday", -1, { day: "Tuesday" }],
    ["past the last day: the next row", "Wednesday", 1, { turn: 1 }],
    ["before the first day: the row before", "Monday", -1, { turn: -1 }],
  ] as const)("%s", (_what, current, step, expected) => {
    expect(steppedDay(days, current, step)).toEqual(expected);
  });

  it.each([
    ["down from none: the first", 3, -1, 1, 0],
    ["up from none: the last", 3, -1, -1, 2],
    ["down, clamped at the last", 3, 2, 1, 2],
    ["up, clamped at the first", 3, 0, -1, 0],
    ["down", 3, 0, 1, 1],
    ["an empty day has none", 0, -1, 1, -1],
  ] as const)("%s", (_what, count, current, step, expected) => {
    expect(steppedItem(count, current, step)).toBe(expected);
  });
});

describe("the planner's keys", () => {
  let selection: StateCell<PlannerSelection>;
  let shown: WeekdayName[];
  let today: WeekdayName | null;
  let turns: number[];
  const pressed: string[] = [];

  beforeEach(() => {
    // Two days of the first row (Monday above and below an hour grid) and the same days again in a second week.
    document.body.innerHTML = `
      <section data-first-row data-planner-day="Monday"><li data-planner-item="file" id="m1"></li></section>
      <div data-first-row data-planner-day="Monday"><div data-planner-item="event" id="m2"></div></div>
      <section data-first-row data-planner-day="Monday"><li data-planner-item="column" id="m3"><div data-planner-press id="m3-body"></div></li></section>
      <section data-first-row data-planner-day="Tuesday"></section>
      <section data-planner-day="Monday"><li data-planner-item="file" id="second-week"></li></section>`;
    for (const element of document.querySelectorAll("[id]")) element.addEventListener("click", () => pressed.push(element.id));
    selection = createStateCell<PlannerSelection>({ selectedDay: null, selectedItemIdx: -1 });
    shown = ["Monday", "Tuesday"];
    today = "Tuesday";
    turns = [];
    pressed.length = 0;
  });
  afterEach(() => {
    document.body.innerHTML = "";
  });

  const keys = () =>
    createPlannerKeys({
      selection,
      days: () => shown,
      todayShown: () => today,
      turn: (step) => {
        turns.push(step);
        shown = ["Wednesday", "Thursday"];
      },
      root: () => document,
    });

  it("entering the zone selects today when shown, else the first day, and keeps a day already selected", () => {
    keys().enter();
    expect(selection.get()).toEqual({ selectedDay: "Tuesday", selectedItemIdx: -1 });
    selection.update(() => ({ selectedDay: null, selectedItemIdx: -1 }));
    today = null;
    keys().enter();
    expect(selection.get().selectedDay).toBe("Monday");
    selection.update(() => ({ selectedDay: "Tuesday", selectedItemIdx: -1 }));
    keys().enter();
    expect(selection.get().selectedDay).toBe("Tuesday");
  });

  it("Left and Right move between days and reset the item; past the end the next row is shown with its first day", () => {
    selection.update(() => ({ selectedDay: "Monday", selectedItemIdx: 2 }));
    const planner = keys();
    expect(planner.key("ArrowRight")).toBe(true);
    expect(selection.get()).toEqual({ selectedDay: "Tuesday", selectedItemIdx: -1 });
    planner.key("ArrowRight");
    expect(turns).toEqual([1]);
    expect(selection.get()).toEqual({ selectedDay: "Wednesday", selectedItemIdx: -1 });
  });

  it("the row before is shown with its last day selected", () => {
    selection.update(() => ({ selectedDay: "Monday", selectedItemIdx: -1 }));
    keys().key("ArrowLeft");
    expect(turns).toEqual([-1]);
    expect(selection.get().selectedDay).toBe("Thursday");
  });

  it("Up and Down count the day's items of the first row in the order shown, clamped", () => {
    selection.update(() => ({ selectedDay: "Monday", selectedItemIdx: -1 }));
    const planner = keys();
    planner.key("ArrowUp");
    expect(selection.get().selectedItemIdx).toBe(2);
    planner.key("ArrowDown");
    expect(selection.get().selectedItemIdx).toBe(2);
    planner.key("ArrowUp");
    planner.key("ArrowUp");
    planner.key("ArrowUp");
    expect(selection.get().selectedItemIdx).toBe(0);
  });

  it("Enter presses the selected item's own press target, and is left to the frame without an item", () => {
    const planner = keys();
    selection.update(() => ({ selectedDay: "Monday", selectedItemIdx: -1 }));
    expect(planner.key("Enter")).toBe(false);
    selection.update(() => ({ selectedDay: "Monday", selectedItemIdx: 2 }));
    expect(planner.key("Enter")).toBe(true);
    expect(pressed).toEqual(["m3-body", "m3"]);
    pressed.length = 0;
    selection.update(() => ({ selectedDay: "Monday", selectedItemIdx: 0 }));
    planner.key("Enter");
    expect(pressed).toEqual(["m1"]);
  });

  it("a selected day no longer shown gives way to today", () => {
    selection.update(() => ({ selectedDay: "Sunday", selectedItemIdx: 1 }));
    keys().key("ArrowDown");
    expect(selection.get()).toEqual({ selectedDay: "Tuesday", selectedItemIdx: -1 });
  });
});
