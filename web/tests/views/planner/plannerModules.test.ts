// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  addPlannerModule,
  clearHabitChecks,
  defaultPlannerModules,
  hidePlannerModule,
  moduleHabits,
  moduleNotepad,
  movePlannerModule,
  normalizePlannerModules,
  plannerModuleLabel,
  showPlannerModule,
  updateModuleHabits,
  updateModuleNotepad,
  updatePlannerModule,
  type PlannerModule,
  type TrackerFile,
} from "../../../src/views/planner";

const ids = (modules: readonly PlannerModule[]) => modules.map((module) => module.id);

describe("planner modules", () => {
  it.each([
    [{}, [{ id: "tracker", kind: "tracker" }, { id: "notes", kind: "notes" }, { id: "events", kind: "events" }]],
    [
      { notepadPosition: "left", notepadPagesEnabled: true, eventsViewMode: "week", selectedCalendarIds: ["a", "b", "a", 3] },
      [{ id: "notes", kind: "notes", pagesEnabled: true }, { id: "tracker", kind: "tracker" }, { id: "events", kind: "events", eventsViewMode: "week", eventsCalendarIds: ["a", "b"] }],
    ],
    [{ eventsViewMode: "today", selectedCalendarIds: [] }, [{ id: "tracker", kind: "tracker" }, { id: "notes", kind: "notes" }, { id: "events", kind: "events" }]],
  ])("defaults from older settings %j", (settings, expected) => {
    expect(defaultPlannerModules(settings)).toEqual(expected);
  });

  it.each([
    ["not a list", { modules: [] }, null],
    ["an empty list", [], []],
    [
      "repeats, unknown kinds and bad fields",
      [
        { id: "tracker", kind: "tracker", hidden: false, pagesEnabled: "yes" },
        { id: "tracker", kind: "notes" },
        { id: "x", kind: "calendar" },
        { id: "", kind: "notes" },
        null,
        { id: "e", kind: "events", hidden: true, eventsViewMode: "month", eventsCalendarIds: ["c", "c", 1] },
        { id: "n", kind: "notes", pagesEnabled: false, eventsViewMode: "upcoming" },
      ],
      [
        { id: "tracker", kind: "tracker" },
        { id: "e", kind: "events", hidden: true, eventsCalendarIds: ["c"] },
        { id: "n", kind: "notes", pagesEnabled: false, eventsViewMode: "upcoming" },
      ],
    ],
  ])("normalises %s", (_, value, expected) => {
    expect(normalizePlannerModules(value)).toEqual(expected);
  });

  const modules = defaultPlannerModules();

  it("adds a module with a fresh id, drawing again on a collision", () => {
    const suffixes = ["x", "x", "z"];
    const once = addPlannerModule(modules, "notes", () => "x");
    const twice = addPlannerModule(once, "notes", () => suffixes.shift()!);
    expect(once.at(-1)).toEqual({ id: "notes-x", kind: "notes" });
    expect(twice.at(-1)).toEqual({ id: "notes-z", kind: "notes" });
    expect(suffixes).toEqual([]);
    expect(addPlannerModule(modules, "inbox").at(-1)!.id).toMatch(/^inbox-[0-9a-f-]{36}$/);
  });

  it("labels later modules of a kind with their number, hidden ones counting", () => {
    const withSecond = [...hidePlannerModule(modules, "notes"), { id: "notes-2", kind: "notes" as const }];
    expect(plannerModuleLabel(withSecond, "notes-2")).toBe("Notes 2");
    expect(plannerModuleLabel(withSecond, "notes")).toBe("Notes");
    expect(plannerModuleLabel(withSecond, "tracker")).toBe("Tracker");
    expect(plannerModuleLabel(withSecond, "nope")).toBe("");
  });

  it("shows a hidden module again at the end", () => {
    const shown = showPlannerModule(hidePlannerModule(modules, "tracker"), "tracker");
    expect(shown).toEqual([{ id: "notes", kind: "notes" }, { id: "events", kind: "events" }, { id: "tracker", kind: "tracker" }]);
  });

  it.each([
    ["events", "tracker", ["events", "tracker", "notes"]],
    ["tracker", null, ["notes", "events", "tracker"]],
    ["tracker", "tracker", ["tracker", "notes", "events"]],
    ["tracker", "missing", ["notes", "events", "tracker"]],
    ["missing", "tracker", ["tracker", "notes", "events"]],
  ])("moves %s before %j", (id, before, expected) => {
    expect(ids(movePlannerModule(modules, id, before))).toEqual(expected);
  });

  it("updates one module", () => {
    expect(updatePlannerModule(modules, "events", { eventsViewMode: "today" })[2]).toEqual({ id: "events", kind: "events", eventsViewMode: "today" });
  });
});

describe("tracker data of modules", () => {
  const data: TrackerFile = {
    habits: [{ id: "h1", checked: { "2026-03-01": true } }],
    notes: "top notes",
    modules: { "notes-2": { notes: "second", notepadPages: ["first", "second"], notepadCurrentPage: 1 }, "tracker-2": { habits: [{ id: "h2", checked: { d: true } }] } },
  };
  const habitIds = (habits: unknown[]) => habits.map((habit) => (habit as { id: string }).id);

  it.each([
    ["tracker", ["h1"]],
    ["notes", ["h1"]],
    ["tracker-2", ["h2"]],
    ["tracker-3", []],
  ])("reads the habits of %s", (id, expected) => {
    expect(habitIds(moduleHabits(data, id))).toEqual(expected);
  });

  it.each([
    ["notes", { notes: "top notes" }],
    ["notes-2", { notes: "second", notepadPages: ["first", "second"], notepadCurrentPage: 1 }],
    ["notes-9", { notes: "" }],
  ])("reads the notepad of %s", (id, notepad) => {
    expect(moduleNotepad(data, id)).toEqual(notepad);
  });

  it("returns the same data when nothing changed", () => {
    expect(updateModuleHabits(data, "tracker", data.habits!)).toBe(data);
    expect(updateModuleNotepad(data, "notes-2", { notes: "second" })).toBe(data);
  });

  it("writes a further module's notepad inside modules, keeping pages unless given", () => {
    const next = updateModuleNotepad(data, "notes-2", { notes: "changed" });
    expect(next.modules!["notes-2"]).toEqual({ notes: "changed", notepadPages: ["first", "second"], notepadCurrentPage: 1 });
    expect(next.modules!["tracker-2"]).toBe(data.modules!["tracker-2"]);
    const top = updateModuleNotepad(data, "notes", { notes: "x", notepadPages: [], notepadCurrentPage: 0 });
    expect(top).toMatchObject({ notes: "x", notepadPages: [], notepadCurrentPage: 0, habits: data.habits });
    expect(updateModuleHabits(data, "tracker-5", [{ id: "n", checked: {} }]).modules!["tracker-5"]).toEqual({ habits: [{ id: "n", checked: {} }] });
  });

  it("clears the checks of every habit in every module", () => {
    const cleared = clearHabitChecks(data);
    expect(cleared.habits).toEqual([{ id: "h1", checked: {} }]);
    expect(cleared.modules!["tracker-2"]!.habits).toEqual([{ id: "h2", checked: {} }]);
    expect(cleared.modules!["notes-2"]).toBe(data.modules!["notes-2"]);
    expect(data.habits[0]).toEqual({ id: "h1", checked: { "2026-03-01": true } });
  });
});
