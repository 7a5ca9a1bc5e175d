// @vitest-environment node
import { describe, expect, it } from "vitest";
import { WEEKDAYS, type WeekAssignments } from "../../../src/model/appState/types";
import { createStateCell } from "../../../src/stores/activation";
import { AppHistory } from "../../../src/stores/history";
import { NoticeCenter } from "../../../src/stores/notices";
import { PlannerOperations } from "../../../src/stores/planner/plannerOperations";
import { installFrameHistoryHandlers } from "../../../src/app/historyHandlers";

const week = (days: Partial<Record<string, { files?: string[]; tasks?: string[] }>> = {}): WeekAssignments =>
  WEEKDAYS.map((day) => ({
    day,
    filePaths: days[day]?.files ?? [],
    plannerTasks: (days[day]?.tasks ?? []).map((taskId) => ({ taskId, filePath: "/t.md" })),
    boardColumns: [],
  }));

// Wednesday 4 March 2026, noon in UTC (the planner's zone here).
const NOW = Date.UTC(2026, 2, 4, 12);

function setup(extra: Record<string, unknown> = {}) {
  const settings = createStateCell<Record<string, unknown>>({
    plannerAssignments: week(),
    weeklyPlannerData: {},
    repeatingPlannerFiles: [],
    repeatingPlannerCollections: [],
    rolloverPlannerFiles: [],
    calendarMode: false,
    firstDay: "Monday",
    calendarTimezone: "UTC",
    plannerDropDefault: "once",
    ...extra,
  });
  const notices = new NoticeCenter<any>();
  const history = new AppHistory(notices);
  const updateSettings = (patch: Record<string, unknown>) => settings.update((s) => ({ ...s, ...patch }));
  installFrameHistoryHandlers(history, { settings: () => settings.get(), updateSettings, activeFile: () => null, changeMetadata: async () => false, editorUndo: () => false, rename: async () => false, renameLayout: async () => false });
  const ops = new PlannerOperations({ settings: () => settings.get(), updateSettings, history, now: () => NOW, uuid: () => "u1" });
  ops.installHistory();
  const day = (name: string, key?: string) => ((key ? (settings.get().weeklyPlannerData as any)[key] : settings.get().plannerAssignments) as WeekAssignments).find((d) => d.day === name)!;
  const toast = () => notices.getState().undoToast?.message ?? null;
  return { settings, ops, history, day, toast };
}

const at = (day: string, index: number, scope: any = { kind: "default" }) => ({ scope, day: day as any, index });

describe("moving, copying and removing planned items", () => {
  it.each([
    ["move a file to another day", "moveFile", false, "Moved planner file", { Monday: [], Friday: ["b.md", "a.md"] }],
    ["copy a file to another day", "moveFile", true, "Copied planner file", { Monday: ["a.md"], Friday: ["b.md", "a.md"] }],
  ])("%s: the lists change, the toast says so, and undo restores them", async (_, method, copy, message, expected) => {
    const { ops, day, toast, history, settings } = setup({ plannerAssignments: week({ Monday: { files: ["a.md"] }, Friday: { files: ["b.md"] } }) });
    const before = settings.get().plannerAssignments;
    expect((ops as any)[method]("a.md", at("Monday", 0), at("Friday", 1), copy)).toBe(true);
    expect(day("Monday").filePaths).toEqual(expected.Monday);
    expect(day("Friday").filePaths).toEqual(expected.Friday);
    expect(toast()).toBe(message);
    await history.undoLatestEntry();
    expect(settings.get().plannerAssignments).toEqual(before);
  });

  it("refuses a move whose source no longer holds the item, recording nothing", () => {
    const { ops, history } = setup({ plannerAssignments: week({ Monday: { files: ["a.md"] } }) });
    expect(ops.moveFile("other.md", at("Monday", 0), at("Tuesday", 0))).toBe(false);
    expect(history.getState().undo).toEqual([]);
  });

  it("moves a task into the next dated week, storing that week first", () => {
    const { ops, day } = setup({ calendarMode: true, weeklyPlannerData: { "2026-03-02": week({ Wednesday: { tasks: ["task-1"] } }) } });
    expect(ops.moveTask("task-1", at("Wednesday", 0, { kind: "week", weekKey: "2026-03-02" }), at("Tuesday", 0, { kind: "week", weekKey: "2026-03-09" }))).toBe(true);
    expect(day("Wednesday", "2026-03-02").plannerTasks).toEqual([]);
    expect(day("Tuesday", "2026-03-09").plannerTasks).toEqual([{ taskId: "task-1", filePath: "/t.md" }]);
  });

  it("removing today's document also ends its roll-over, and undo brings both back", async () => {
    const { ops, day, settings, history, toast } = setup({
      plannerAssignments: week({ Wednesday: { files: ["x.md", "a.md"] } }),
      rolloverPlannerFiles: [{ filePath: "a.md", lastRolledDate: "2026-03-04" }],
    });
    expect(ops.removeFile("a.md", at("Wednesday", 1))).toBe(true);
    expect(day("Wednesday").filePaths).toEqual(["x.md"]);
    expect(settings.get().rolloverPlannerFiles).toEqual([]);
    expect(toast()).toBe("Removed from Planner");
    await history.undoLatestEntry();
    expect(day("Wednesday").filePaths).toEqual(["x.md", "a.md"]);
    expect(settings.get().rolloverPlannerFiles).toEqual([{ filePath: "a.md", lastRolledDate: "2026-03-04" }]);
  });

  it("undoing a removal brings back the roll-over only when the document has none meanwhile", async () => {
    const { ops, settings, history } = setup({
      plannerAssignments: week({ Wednesday: { files: ["a.md"] } }),
      rolloverPlannerFiles: [{ filePath: "a.md", lastRolledDate: "2026-03-04" }, { filePath: "b.md", lastRolledDate: "2026-03-04" }],
    });
    ops.removeFile("a.md", at("Wednesday", 0));
    const newer = [{ filePath: "b.md", lastRolledDate: "2026-03-04" }, { filePath: "a.md", lastRolledDate: "2026-03-05" }];
    settings.update((s) => ({ ...s, rolloverPlannerFiles: newer }));
    expect(await history.undoLatestEntry()).toBe(true);
    expect(settings.get().rolloverPlannerFiles).toEqual(newer);
  });

  it("adds a side-panel task once per day, and undo takes it out", async () => {
    const { ops, day, history, toast } = setup();
    expect(ops.addTask({ taskId: "task-9", filePath: "/n.md" }, "Thursday", { kind: "default" })).toBe(true);
    expect(ops.addTask({ taskId: "task-9", filePath: "/n.md" }, "Thursday", { kind: "default" })).toBe(false);
    expect(toast()).toBe("Added task to Planner");
    expect(day("Thursday").plannerTasks).toEqual([{ taskId: "task-9", filePath: "/n.md" }]);
    await history.undoLatestEntry();
    expect(day("Thursday").plannerTasks).toEqual([]);
  });
});

describe("collections on days", () => {
  it("taken off a dated day, a Folder leaves later weeks too and its repeat rule ends the week before", async () => {
    const withFolder = (weekKey: string) =>
      week().map((d) => (d.day === "Friday" ? { ...d, collections: [{ id: `c-${weekKey}`, kind: "group" as const, targetId: "f" }] } : d));
    const { ops, settings, history, toast } = setup({
      calendarMode: true,
      weeklyPlannerData: { "2026-02-23": withFolder("2026-02-23"), "2026-03-02": withFolder("2026-03-02"), "2026-03-09": withFolder("2026-03-09") },
      repeatingPlannerCollections: [
        { kind: "group", targetId: "f", day: "Friday", from: "2026-01-05" },
        { kind: "group", targetId: "f", day: "Friday", until: "2025-12-01" },
        { kind: "group", targetId: "f", day: "Friday", from: "2026-04-06" },
        { kind: "group", targetId: "f", day: "Monday" },
      ],
    });
    const before = settings.get();
    expect(ops.removeCollectionRef("c-2026-03-02", at("Friday", 0, { kind: "week", weekKey: "2026-03-02" }))).toBe(true);
    const weeks = settings.get().weeklyPlannerData as Record<string, WeekAssignments>;
    const friday = (key: string) => weeks[key]!.find((d) => d.day === "Friday")!.collections?.length ?? 0;
    expect([friday("2026-02-23"), friday("2026-03-02"), friday("2026-03-09")]).toEqual([1, 0, 0]);
    expect(settings.get().repeatingPlannerCollections).toEqual([
      { kind: "group", targetId: "f", day: "Friday", from: "2026-01-05", until: "2026-02-23" },
      { kind: "group", targetId: "f", day: "Friday", until: "2025-12-01" },
      { kind: "group", targetId: "f", day: "Monday" },
    ]);
    expect(toast()).toBe("Removed from Planner");
    await history.undoLatestEntry();
    expect(settings.get().weeklyPlannerData).toEqual(before.weeklyPlannerData);
    expect(settings.get().repeatingPlannerCollections).toEqual(before.repeatingPlannerCollections);
  });
});

describe("the day menu's Projects and Folders", () => {
  it.each([
    ["once", [], null],
    ["repeat", [{ kind: "project", targetId: "p1", day: "Friday" }], null],
    ["ask", [], { collection: { kind: "project", targetId: "p1" }, day: "Friday", weekStart: null, x: 7, y: 8 }],
  ])("adding with the drop default %s: the entry, its repeat rule and the prompt", async (mode, rules, prompt) => {
    const { ops, day, toast, settings, history } = setup({ plannerDropDefault: mode });
    expect(ops.toggleCollection("project", "p1", "Friday", { kind: "default" }, { x: 7, y: 8 })).toEqual(prompt);
    expect(day("Friday").collections).toEqual([{ id: "planner-collection-u1", kind: "project", targetId: "p1" }]);
    expect(settings.get().repeatingPlannerCollections).toEqual(rules);
    expect(toast()).toBe("Added to Planner");
    await history.undoLatestEntry();
    expect(day("Friday").collections ?? []).toEqual([]);
  });

  it("choosing a planned one takes it off that day with the day's name, and Every week answers the prompt with a rule", () => {
    const { ops, day, toast, settings } = setup({ plannerDropDefault: "ask" });
    const prompt = ops.toggleCollection("group", "g1", "Tuesday", { kind: "default" })!;
    ops.answerDropPrompt(prompt, "repeat");
    expect(settings.get().repeatingPlannerCollections).toEqual([{ kind: "group", targetId: "g1", day: "Tuesday" }]);
    expect(ops.toggleCollection("group", "g1", "Tuesday", { kind: "default" })).toBeNull();
    expect(day("Tuesday").collections ?? []).toEqual([]);
    expect(toast()).toBe("Removed from Tuesday");
  });

  it("Add to Today plans it on today's day without asking, Today's remove says so; Remove from All Days clears every week and rule", async () => {
    const key = "2026-03-02";
    const { ops, day, toast, settings, history } = setup({
      plannerDropDefault: "ask",
      calendarMode: true,
      weeklyPlannerData: { "2026-02-23": week({}).map((d) => (d.day === "Friday" ? { ...d, collections: [{ id: "old", kind: "group", targetId: "g1" }] } : d)) },
      repeatingPlannerCollections: [{ kind: "group", targetId: "g1", day: "Friday" }, { kind: "project", targetId: "p1", day: "Friday" }],
    });
    ops.addCollectionToToday("group", "g1");
    expect(day("Wednesday", key).collections).toEqual([{ id: "planner-collection-u1", kind: "group", targetId: "g1" }]);
    expect(toast()).toBe("Added to Today");
    ops.addCollectionToToday("group", "g1");
    expect(day("Wednesday", key).collections).toHaveLength(1);
    expect(ops.removeCollectionFromToday("planner-collection-u1", 0)).toBe(true);
    expect(day("Wednesday", key).collections).toEqual([]);
    expect(toast()).toBe("Removed from Today");
    await history.undoLatestEntry();
    expect(ops.removeCollectionEverywhere("group", "g1")).toBe(true);
    expect(toast()).toBe("Removed from all days");
    expect(JSON.stringify(settings.get().weeklyPlannerData)).not.toContain("g1");
    expect(settings.get().repeatingPlannerCollections).toEqual([{ kind: "project", targetId: "p1", day: "Friday" }]);
    await history.undoLatestEntry();
    expect(day("Wednesday", key).collections).toHaveLength(1);
  });

  it("the file menu's roll-over and removal act on the day of the menu's week", () => {
    const key = "2026-03-02";
    const { ops, day, settings } = setup({ calendarMode: true, weeklyPlannerData: { [key]: week({ Wednesday: { files: ["a.md", "b.md"] } }) } });
    ops.setRollover(["a.md", "b.md"], true);
    expect(settings.get().rolloverPlannerFiles).toEqual([{ filePath: "a.md", lastRolledDate: "2026-03-04" }, { filePath: "b.md", lastRolledDate: "2026-03-04" }]);
    ops.removeFiles(["b.md", "gone.md"], "Wednesday", { kind: "week", weekKey: key });
    expect(day("Wednesday", key).filePaths).toEqual(["a.md"]);
    // Removed from today's day, its roll-over ends too.
    expect(settings.get().rolloverPlannerFiles).toEqual([{ filePath: "a.md", lastRolledDate: "2026-03-04" }]);
  });
});

describe("dropping documents on days", () => {
  it.each([
    ["once", null, []],
    ["repeat", null, [{ filePath: "d.md", day: "Wednesday" }]],
    ["ask", { filePath: "d.md", day: "Wednesday", weekStart: null }, []],
  ])("with the drop default %s", (mode, prompt, rules) => {
    const { ops, day, settings, toast } = setup({ plannerDropDefault: mode, rolloverPlannerFiles: [{ filePath: "d.md", lastRolledDate: "2026-03-01" }] });
    const asked = ops.dropFile("d.md", "Wednesday", { kind: "default" });
    expect(asked === null ? null : { filePath: asked.filePath, day: asked.day, weekStart: asked.weekStart }).toEqual(prompt);
    expect(day("Wednesday").filePaths).toEqual(["d.md"]);
    expect(settings.get().repeatingPlannerFiles).toEqual(rules);
    // Repeating ends the document's roll-over.
    expect((settings.get().rolloverPlannerFiles as unknown[]).length).toBe(mode === "repeat" ? 0 : 1);
    expect(toast()).toBe("Added file to Planner");
  });

  it("a document already on the day records nothing; a drop on Today never asks", () => {
    const { ops, history } = setup({ plannerDropDefault: "ask", plannerAssignments: week({ Wednesday: { files: ["d.md"] } }) });
    expect(ops.dropFile("d.md", "Wednesday", { kind: "default" })).toBeNull();
    expect(history.getState().undo).toEqual([]);
    expect(ops.dropFile("e.md", "Wednesday", { kind: "default" }, { onToday: true })).toBeNull();
  });

  it.each([
    ["Every week", "repeat"],
    ["Until", "repeatUntil"],
    ["Once", "once"],
  ] as const)("a drop answered %s is undone whole: the day and the repeat rule the answer made", async (_answer, mode) => {
    const { ops, settings, history } = setup({ calendarMode: true, plannerDropDefault: "ask", rolloverPlannerFiles: [{ filePath: "d.md", lastRolledDate: "2026-03-01" }] });
    const before = settings.get();
    const prompt = ops.dropFile("d.md", "Friday", { kind: "week", weekKey: "2026-03-02" })!;
    ops.answerDropPrompt(prompt, mode, "2026-03-25");
    expect((settings.get().repeatingPlannerFiles as unknown[]).length).toBe(mode === "once" ? 0 : 1);
    expect(history.getState().undo).toHaveLength(1);
    expect(await history.undoLatestEntry()).toBe(true);
    for (const key of ["weeklyPlannerData", "repeatingPlannerFiles", "rolloverPlannerFiles"]) expect(settings.get()[key]).toEqual(before[key]);
  });

  it("answers Until with a rule from the drop's week to the week of the chosen date", () => {
    const { ops, settings } = setup({ calendarMode: true, plannerDropDefault: "ask" });
    const prompt = ops.dropFile("d.md", "Friday", { kind: "week", weekKey: "2026-03-02" })!;
    expect(prompt.weekStart).toBe("2026-03-02");
    ops.answerDropPrompt(prompt, "repeatUntil", "2026-03-25");
    expect(settings.get().repeatingPlannerFiles).toEqual([{ filePath: "d.md", day: "Friday", from: "2026-03-02", until: "2026-03-23" }]);
  });
});

describe("week-wide changes", () => {
  it("a new first day re-keys the dated weeks and keeps every planned item", () => {
    const { ops, settings } = setup({ calendarMode: true, weeklyPlannerData: { "2026-03-02": week({ Monday: { files: ["m.md"] }, Sunday: { tasks: ["task-1"] } }) } });
    ops.setFirstDay("Saturday");
    expect(settings.get().firstDay).toBe("Saturday");
    const weeks = settings.get().weeklyPlannerData as Record<string, WeekAssignments>;
    expect(Object.keys(weeks).sort()).toEqual(["2026-02-28", "2026-03-07"]);
    expect(weeks["2026-02-28"]!.find((d) => d.day === "Monday")!.filePaths).toEqual(["m.md"]);
    expect(weeks["2026-03-07"]!.find((d) => d.day === "Sunday")!.plannerTasks.map((t) => t.taskId)).toEqual(["task-1"]);
  });

  it("rolls a document over to today once, and only while it sits on its last day", () => {
    const { ops, day, settings } = setup({
      plannerAssignments: week({ Tuesday: { files: ["r.md", "gone-from-day.md"] } }),
      rolloverPlannerFiles: [
        { filePath: "r.md", lastRolledDate: "2026-03-03" },
        { filePath: "moved.md", lastRolledDate: "2026-03-03" },
      ],
    });
    ops.rollOver();
    expect(day("Tuesday").filePaths).toEqual(["gone-from-day.md"]);
    expect(day("Wednesday").filePaths).toEqual(["r.md"]);
    expect(settings.get().rolloverPlannerFiles).toEqual([
      { filePath: "r.md", lastRolledDate: "2026-03-04" },
      { filePath: "moved.md", lastRolledDate: "2026-03-03" },
    ]);
    const after = settings.get();
    ops.rollOver();
    expect(settings.get()).toBe(after);
  });
});

describe("a Today row's menu", () => {
  it("takes the chosen documents off today's day, each undone on its own", () => {
    const { ops, day, history } = setup({ plannerAssignments: week({ Wednesday: { files: ["a.md", "b.md", "c.md"] }, Thursday: { files: ["a.md"] } }) });
    ops.removeFromToday(["c.md", "a.md", "not-planned.md"]);
    expect(day("Wednesday").filePaths).toEqual(["b.md"]);
    expect(day("Thursday").filePaths).toEqual(["a.md"]);
    history.undoLatestEntry();
    expect(day("Wednesday").filePaths).toEqual(["a.md", "b.md"]);
  });

  it("rolls over only documents planned today, and stops it again", () => {
    const { ops, settings } = setup({ plannerAssignments: week({ Wednesday: { files: ["a.md"] } }) });
    ops.setRollover(["a.md", "elsewhere.md"], true);
    expect(settings.get().rolloverPlannerFiles).toEqual([{ filePath: "a.md", lastRolledDate: "2026-03-04" }]);
    ops.setRollover(["a.md"], false);
    expect(settings.get().rolloverPlannerFiles).toEqual([]);
  });
});

describe("changing one day of a scope", () => {
  it("replaces only that day's entry, stores a dated week before its first edit, and makes a missing day", () => {
    const { ops, settings, day } = setup({ plannerAssignments: week({ Monday: { files: ["a.md"] } }).filter((d) => d.day !== "Sunday") });
    const before = settings.get().plannerAssignments as WeekAssignments;
    expect(ops.mutateDay((entry) => ({ ...entry, filePaths: [...entry.filePaths, "b.md"] }), "Monday", { kind: "default" })).toBe(true);
    const after = settings.get().plannerAssignments as WeekAssignments;
    expect(day("Monday").filePaths).toEqual(["a.md", "b.md"]);
    expect(after.filter((d) => d.day !== "Monday").every((d) => before.includes(d))).toBe(true);
    ops.mutateDay((entry) => ({ ...entry, filePaths: ["s.md"] }), "Sunday", { kind: "default" });
    expect(day("Sunday").filePaths).toEqual(["s.md"]);

    ops.mutateDay((entry) => ({ ...entry, filePaths: ["w.md"] }), "Friday", { kind: "week", weekKey: "2026-03-09" });
    expect(day("Friday", "2026-03-09").filePaths).toEqual(["w.md"]);
    expect(day("Monday", "2026-03-09")).toBeDefined();
  });

  it.each([
    ["a day's entry changed", (ops: PlannerOperations) => ops.mutateDay((entry) => ({ ...entry, filePaths: [...entry.filePaths, "b.md"] }), "Monday", { kind: "week", weekKey: "2026-03-02" })],
    ["a board column sent to a day", (ops: PlannerOperations) => ops.addBoardColumn({ boardId: "b1", columnId: "c1" }, "Monday", { kind: "week", weekKey: "2026-03-02" })],
  ])("%s is undone by Ctrl+Z, week data and all, and makes the redo stack stale", async (_case, change) => {
    const { ops, settings, history } = setup({ calendarMode: true });
    const before = settings.get();
    history.record({ type: "boardConsolidation", undoId: "b", previousBoards: [], nextBoards: [], previousGroups: [], nextGroups: [] });
    await history.undoLatestEntry();
    expect(history.getState().redo).toHaveLength(1);
    expect(change(ops)).toBe(true);
    expect(settings.get().weeklyPlannerData).not.toEqual(before.weeklyPlannerData);
    expect(history.getState().redo).toEqual([]);
    expect(await history.undoLatestEntry()).toBe(true);
    expect(settings.get().weeklyPlannerData).toEqual(before.weeklyPlannerData);
  });

  it("changes nothing for an unchanged entry or the repeating plan", () => {
    const { ops, settings } = setup();
    const before = settings.get();
    expect(ops.mutateDay((entry) => entry, "Monday", { kind: "default" })).toBe(false);
    expect(ops.mutateDay((entry) => ({ ...entry, filePaths: ["x.md"] }), "Monday", { kind: "repeating" })).toBe(false);
    expect(settings.get()).toBe(before);
  });
});
