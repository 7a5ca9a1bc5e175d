// @vitest-environment node
import { describe, expect, it } from "vitest";
import { WEEKDAYS } from "../../../src/model/appState";
import { addToPlannerMenu, boardFileMenu, NO_FILTERS, plannerDayMenu, plannerFileMenu } from "../../../src/views/contextMenus/plannerMenus";
import { ALPHA, BETA, ECHO_10, ECHO_9, facts, IDEAS, itemAt, labels, outline, SET_ALARM, week } from "./fixtures";

const DAYS = [...WEEKDAYS];
const FIFTH = { id: "p-z", name: "Zulu", folderPath: "/lib/Zulu" };

describe("planner day menu", () => {
  it("adds an all-day event only with the calendar on", () => {
    expect(labels(plannerDayMenu("Monday", "Mon 3", facts({ offers: { calendar: true } }), NO_FILTERS))).toEqual(["New All-Day Event", "Add Project", "Add Folder"]);
    const model = plannerDayMenu("Monday", "Mon 3", facts(), NO_FILTERS);
    expect(model.label).toBe("Mon 3 actions");
    expect(labels(model)).toEqual(["Add Project", "Add Folder"]);
  });

  it("lists Projects by name, checked when planned that day, without a filter up to four", () => {
    const plan = week({ Wednesday: { collections: [{ id: "c1", kind: "project", targetId: BETA.id }] }, Thursday: { collections: [{ id: "c2", kind: "project", targetId: ALPHA.id }] } });
    const model = plannerDayMenu("Wednesday", "Wed", facts({ plannerAssignments: plan }), NO_FILTERS);
    expect(outline(model.entries)).toEqual([
      { "Add Project": ["Alpha", "✓ beta", "echo 9", "Écho 10"] },
      { "Add Folder": ["Deep", "Ideas", "Loose", "Notes"] },
    ]);
    expect(itemAt(model, "Add Project", "beta")).toMatchObject({ call: { command: "togglePlannedCollection", args: ["project", BETA.id, "Wednesday"] }, keepOpen: "withCommand" });
  });

  it.each([
    ["", ["[Filter projects…]", "Alpha", "beta", "echo 9", "Écho 10", "Zulu"]],
    ["ECH", ["[Filter projects…]", "echo 9", "Écho 10"]],
    ["nothing", ["[Filter projects…]", "No matches"]],
  ])("with more than four Projects a filter %j narrows them", (text, expected) => {
    const model = plannerDayMenu("Monday", "Mon", facts({ projects: [ALPHA, BETA, ECHO_10, ECHO_9, FIFTH] }), { ...NO_FILTERS, projects: text });
    expect(outline(model.entries)[0]).toEqual({ "Add Project": expected });
  });

  it("says when there are none", () => {
    expect(outline(plannerDayMenu("Monday", "Mon", facts({ projects: [], folders: [] }), NO_FILTERS).entries)).toEqual([
      { "Add Project": ["No projects yet"] },
      { "Add Folder": ["No folders yet"] },
    ]);
  });
});

describe("Add-to-Planner menu", () => {
  it.each([
    ["not planned", week(), ["Add to Today", ...DAYS]],
    ["planned on Friday", week({ Friday: { collections: [{ id: "c", kind: "group", targetId: IDEAS.id }] } }), ["Add to Today", ...DAYS.map((d) => (d === "Friday" ? `✓ ${d}` : d)), "Remove from All Days"]],
  ])("for a Folder %s", (_, plannerAssignments, expected) => {
    const model = addToPlannerMenu("group", IDEAS.id, "Ideas", facts({ plannerAssignments }));
    expect(model.label).toBe("Add Ideas to Planner");
    expect(outline(model.entries)).toEqual(expected);
  });
});

describe("planner file menu", () => {
  it("lists one file's entries", () => {
    const model = plannerFileMenu("/lib/a.md", "Monday", facts({ offers: { rollover: true } }));
    expect(model.label).toBe("Planner file actions");
    expect(outline(model.entries)).toEqual([
      "Show in file manager", "Show in Project", "Copy File Path", "Copy Folder Path", "Rename", "Share online…", "Lock with PIN…",
      { "Add to Next": ["Top", "Bottom"] }, "Add to Inbox", SET_ALARM, "Favorite",
      "Archive", "Mark as Done", "Repeat every week", "Rollover", "Remove from Planner",
    ]);
    expect(itemAt(model, "Rollover").title).toBe("Keeps this file in Today as the date changes without creating daily Planner entries.");
    expect(itemAt(model, "Remove from Planner").call).toEqual({ command: "removeFromPlanner", args: [["/lib/a.md"], "Monday"] });
  });

  it.each([
    ["none repeating or rolling", [], [], "Repeat 2 files every week", "Rollover 2 files"],
    ["one of two repeating and rolling", ["/lib/a.md"], ["/lib/a.md"], "Repeat 2 files every week", "Rollover 2 files"],
    ["both repeating and rolling", ["/lib/a.md", "/lib/b.md"], ["/lib/a.md", "/lib/b.md"], "Stop repeating 2 files", "Stop rollover for 2 files"],
  ])("two selected files, %s", (_, repeating, rolling, repeatLabel, rolloverLabel) => {
    const selection = ["/lib/a.md", "/lib/b.md"];
    const model = plannerFileMenu("/lib/b.md", "Friday", facts({
      selection,
      offers: { rollover: true },
      repeatingPlannerFiles: repeating.map((filePath) => ({ filePath, day: "Friday" as const })),
      rolloverPlannerFiles: rolling.map((filePath) => ({ filePath, lastRolledDate: "2026-03-05" })),
    }));
    expect(itemAt(model, repeatLabel).call).toEqual({ command: "setRepeating", args: [selection, "Friday", repeatLabel.startsWith("Repeat")] });
    expect(itemAt(model, rolloverLabel)).toMatchObject({
      call: { command: "setRollover", args: [selection, rolloverLabel.startsWith("Rollover")] },
      title: "Keeps these files in Today as the date changes without creating daily Planner entries.",
    });
    expect(itemAt(model, "Add to Inbox").call.args).toEqual([selection]);
  });

  it("offers rollover only when it is possible", () => {
    expect(labels(plannerFileMenu("/lib/a.md", "Monday", facts()))).not.toContain("Rollover");
  });
});

describe("a board's file card menu", () => {
  it("marks done or not done, shows the Project, and offers the list entries", () => {
    const model = boardFileMenu("/lib/a.md", false, facts());
    expect(model.label).toBe("Board file actions");
    expect(labels(model).slice(0, 3)).toEqual(["Mark as Done", "Show in Project", "Add to Next"]);
    expect(labels(model)).toContain("Favorite");
    expect(itemAt(model, "Mark as Done")).toMatchObject({ call: { command: "setDone", args: [["/lib/a.md"], true] } });
    expect(labels(boardFileMenu("/lib/a.md", true, facts()))[0]).toBe("Mark as Not Done");
  });
});
