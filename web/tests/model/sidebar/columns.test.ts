// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  autoScrollStep,
  bringInHidden,
  columnLayout,
  columnsForWidth,
  confirmDeleteOne,
  confirmEmptyArea,
  confirmEmptyTrash,
  dragStarted,
  dropIndexByMiddle,
  emptyTrashText,
  oneColumnActive,
  reorderTabs,
  trashDialogTitle,
  trashRowLabel,
  trashSubtitle,
  type ColumnInput,
  type PanelTab,
} from "../../../src/model/sidebar";

const ALL: PanelTab[] = ["notes", "tasks", "resources", "socials"];
const input = (over: Partial<ColumnInput>): ColumnInput => ({ tabOrder: ALL, columns: 1, tabbed: false, stacked: false, current: "notes", ...over });

describe("column layout", () => {
  it.each([
    ["stacked wins over every other mode", { stacked: true, tabbed: true, columns: 3 }, { kind: "stacked", areas: ["notes", "tasks", "resources"] }],
    ["tabbed with one column shows every area as a tab", { tabbed: true, current: "tasks" }, { kind: "tabbed", tabs: ["notes", "tasks", "resources"], current: "tasks" }],
    [
      "tabbed with two columns pins the first tab; the current tab shows in the second",
      { tabbed: true, columns: 2, current: "resources" },
      { kind: "tabbed-pinned", pinned: "notes", tabs: ["tasks", "resources"], current: "resources" },
    ],
    [
      "tabbed with two columns falls back to the first remaining tab when the pinned one is current",
      { tabbed: true, columns: 3, current: "notes" },
      { kind: "tabbed-pinned", pinned: "notes", tabs: ["tasks", "resources"], current: "tasks" },
    ],
    ["one column shows the current area with the next one as a hint", { current: "resources" }, { kind: "columns", columns: [{ area: "resources", nextHidden: "notes" }] }],
    [
      "two columns show the first two areas and hint at the third",
      { columns: 2, current: "resources" },
      { kind: "columns", columns: [{ area: "notes", nextHidden: "resources" }, { area: "tasks", nextHidden: "resources" }] },
    ],
    [
      "more columns than areas show every area without a hint",
      { columns: 5 },
      { kind: "columns", columns: [{ area: "notes", nextHidden: null }, { area: "tasks", nextHidden: null }, { area: "resources", nextHidden: null }] },
    ],
    ["an unknown current tab shows the first area", { current: "socials" }, { kind: "columns", columns: [{ area: "notes", nextHidden: "tasks" }] }],
    ["a single area has nothing to hint at", { tabOrder: ["tasks", "socials"] as PanelTab[], current: "tasks" }, { kind: "columns", columns: [{ area: "tasks", nextHidden: null }] }],
    ["an order without areas is empty", { tabOrder: ["socials"] as PanelTab[] }, { kind: "empty" }],
    ["fewer than one column counts as one", { columns: 0 }, { kind: "columns", columns: [{ area: "notes", nextHidden: "tasks" }] }],
  ])("%s", (_, over, expected) => {
    expect(columnLayout(input(over as Partial<ColumnInput>))).toEqual(expected);
  });

  // With the composer mounted, the Socials tab is laid out like an item area, in its saved place.
  it.each([
    ["tabbed: Socials is a tab and can be current", { tabbed: true, current: "socials" }, { kind: "tabbed", tabs: ALL, current: "socials" }],
    ["one column: Socials shows when current, with the first area as the next", { current: "socials" }, { kind: "columns", columns: [{ area: "socials", nextHidden: "notes" }] }],
    ["stacked: Socials is stacked in its place", { stacked: true, tabOrder: ["notes", "socials", "tasks"] as PanelTab[] }, { kind: "stacked", areas: ["notes", "socials", "tasks"] }],
    ["an order of only Socials is not empty", { tabOrder: ["socials"] as PanelTab[] }, { kind: "columns", columns: [{ area: "socials", nextHidden: null }] }],
  ])("served Socials tab, %s", (_, over, expected) => {
    expect(columnLayout(input({ ...(over as Partial<ColumnInput>), served: ["socials"] }))).toEqual(expected);
  });

  it("keeps the first tab pinned while the second column's strip is reordered", () => {
    const order: PanelTab[] = ["tasks", "notes", "socials", "resources"];
    const layout = columnLayout(input({ tabOrder: order, tabbed: true, columns: 2 }));
    if (layout.kind !== "tabbed-pinned") throw new Error(layout.kind);
    const next = reorderTabs(order, [...layout.tabs].reverse());
    expect(next).toEqual(["tasks", "resources", "socials", "notes"]);
    expect(columnLayout(input({ tabOrder: next, tabbed: true, columns: 2 }))).toMatchObject({ pinned: "tasks", tabs: ["resources", "notes"] });
  });

  it("keeps socials in its place when the stacked areas are reordered", () => {
    expect(reorderTabs(["notes", "socials", "tasks", "resources"], ["resources", "notes", "tasks"])).toEqual(["resources", "socials", "notes", "tasks"]);
    // An order naming an area twice or one not there changes nothing.
    expect(reorderTabs(ALL, ["notes", "notes", "tasks"])).toEqual(ALL);
  });

  it("brings a hidden area in: one column switches the tab, several swap it into the order", () => {
    expect(bringInHidden(ALL, "notes", "tasks", 1)).toEqual({ current: "tasks" });
    expect(bringInHidden(ALL, "tasks", "resources", 2)).toEqual({ tabOrder: ["notes", "resources", "tasks", "socials"], current: "resources" });
  });

  it.each([
    [0, 1],
    [279, 1],
    [560, 2],
    [900, 3],
  ])("a %i px panel fits %i columns", (width, columns) => {
    expect(columnsForWidth(width)).toBe(columns);
  });

  it.each([
    ["off", ["/a.md"], "/a.md", false],
    ["all", [], "/a.md", true],
    ["selected", ["/a.md"], "/a.md", true],
    ["selected", ["/a.md"], "/b.md", false],
    ["selected", [], null, false],
  ] as const)("one-column mode %s with %j for %s is %s", (mode, files, path, active) => {
    expect(oneColumnActive(mode, files, path)).toBe(active);
  });

  it("drops before the first section whose middle lies below the pointer", () => {
    const middles = [50, 150, 250];
    expect([0, 49, 50, 51, 149, 151, 260].map((y) => dropIndexByMiddle(middles, y))).toEqual([0, 0, 1, 1, 1, 2, 3]);
  });
});

describe("drag thresholds", () => {
  it.each([
    ["note", 5, 0, false],
    ["note", 6, 0, true],
    ["note", 4, 4, false],
    ["note", 4, 5, true],
    ["task", 0, 6, true],
    ["resource", 7, 0, false],
    ["resource", 8, 0, true],
    ["section", 0, 4, true],
    // Stacked headers follow only vertical movement, column headers only sideways movement.
    ["stackedHeader", 30, 3, false],
    ["stackedHeader", 0, -4, true],
    ["columnHeader", 4, 40, false],
    ["columnHeader", -5, 0, true],
  ] as const)("%s moved by (%i, %i) starts a drag: %s", (subject, dx, dy, started) => {
    expect(dragStarted(subject, dx, dy)).toBe(started);
  });

  it("scrolls 12 px toward an edge when the pointer is within 32 px of it", () => {
    expect([100, 131, 132, 300, 468, 469, 500].map((y) => autoScrollStep(y, 100, 500))).toEqual([-12, -12, 0, 0, 0, 12, 12]);
  });
});

describe("trash texts", () => {
  it("names the trash row, the dialog and an empty trash", () => {
    expect(trashRowLabel(3)).toBe("Trash (3)");
    expect(trashDialogTitle("tasks")).toBe("Tasks trash");
    expect(trashSubtitle("notes", "Plan")).toBe("Deleted notes in Plan");
    expect(trashSubtitle("notes", null)).toBe("Deleted notes in this file");
    expect(emptyTrashText("resources")).toBe("No deleted resources");
  });

  it.each([
    [
      "emptying an area",
      confirmEmptyArea("notes", "Plan", 1),
      {
        title: "Empty all notes?",
        text: "Move all notes in Plan to Trash (1 item), including pinned and hidden items. You can restore them from Trash.",
        button: "Move all to Trash",
      },
    ],
    [
      "emptying a trash",
      confirmEmptyTrash("tasks", 2),
      { title: "Empty tasks trash?", text: "Permanently delete everything in this file’s tasks trash (2 items)? This cannot be undone.", button: "Empty trash" },
    ],
    [
      "deleting one item",
      confirmDeleteOne("notes", "Call Ana"),
      { title: "Delete permanently?", text: "Permanently delete “Call Ana”? This cannot be undone.", button: "Delete permanently" },
    ],
  ])("confirms %s", (_, confirmation, expected) => {
    expect(confirmation).toEqual(expected);
  });

  it("adds the resource note to every resource confirmation", () => {
    const note = "Attached files stay on disk. Connected notes are kept.";
    for (const confirmation of [confirmEmptyArea("resources", "Plan", 2), confirmEmptyTrash("resources", 1), confirmDeleteOne("resources", "Site")]) {
      expect(confirmation.note).toBe(note);
    }
    expect(confirmEmptyArea("resources", "Plan", 2).text).toBe(
      "Move all resources in Plan to Trash (2 items), including pinned and hidden items. You can restore them from Trash.",
    );
  });
});
