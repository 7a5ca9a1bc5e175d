import { describe, expect, it } from "vitest";
import { sidebarRowPaths, steppedRightItem, steppedRightTab, steppedRow, steppedZone, zoneStops } from "../../../src/app/navigation/zones";

describe("keyboard zones", () => {
  it.each([
    ["both sides in the editor mode", { leftShown: true, rightShown: true, focusMode: false, editorMode: true }, ["left", "editor", "right"]],
    ["the planner is the centre outside the editor", { leftShown: true, rightShown: false, focusMode: false, editorMode: false }, ["left", "planner"]],
    ["focus mode leaves only the centre", { leftShown: true, rightShown: true, focusMode: true, editorMode: true }, ["editor"]],
  ])("%s", (_what, layout, stops) => {
    expect(zoneStops(layout)).toEqual(stops);
  });

  it("Tab wraps around the zones, and a zone no longer shown counts as the centre", () => {
    const stops = zoneStops({ leftShown: true, rightShown: true, focusMode: false, editorMode: true });
    expect(steppedZone(stops, "right", 1)).toBe("left");
    expect(steppedZone(stops, "left", -1)).toBe("right");
    expect(steppedZone(["editor", "right"], "left", 1)).toBe("right");
  });

  it("the sidebar's rows are its documents in page order, each once, folders and other files left out", () => {
    document.body.innerHTML = `
      <div data-drag-path="/l/pinned.md"></div>
      <div data-drag-path="/l/folder"></div>
      <div data-drag-path="/l/a.md"></div>
      <div data-drag-path="/l/picture.png"></div>
      <div data-drag-path="/l/pinned.md"></div>
      <div data-drag-path="/l/locked.mdlock"></div>`;
    expect(sidebarRowPaths(document.querySelectorAll("[data-drag-path]"))).toEqual(["/l/pinned.md", "/l/a.md", "/l/locked.mdlock"]);
    document.body.innerHTML = "";
  });

  it.each([
    ["down from the current document", "/b", 1, "/c"],
    ["up from the current document", "/b", -1, "/a"],
    ["no wrapping past the last", "/c", 1, null],
    ["no wrapping before the first", "/a", -1, null],
    ["from outside the rows down: the first", "/elsewhere", 1, "/a"],
    ["from no document up: the last", null, -1, "/c"],
  ] as const)("arrows step %s", (_what, current, step, expected) => {
    expect(steppedRow(["/a", "/b", "/c"], current, step)).toBe(expected);
  });
});

describe("the right panel's tabs from the keyboard", () => {
  it.each([
    ["the next tab", ["notes", "tasks", "resources"], "tasks", 1, "resources"],
    ["wrapping after the last", ["notes", "tasks", "resources"], "resources", 1, "notes"],
    ["wrapping before the first", ["tasks", "notes", "resources"], "tasks", -1, "resources"],
    ["past a tab the panel does not draw", ["notes", "socials", "tasks"], "notes", 1, "tasks"],
    ["from an unknown tab: the first", ["tasks", "notes"], "socials", 1, "tasks"],
    ["nothing without tabs", ["socials"], "notes", 1, null],
  ] as const)("%s", (_what, order, current, step, expected) => {
    expect(steppedRightTab(order, current, step)).toBe(expected);
  });
});

describe("the right panel's items from the keyboard", () => {
  it.each([
    ["down to the next", "b", 1, "c"],
    ["up to the previous", "b", -1, "a"],
    ["clamped at the last", "c", 1, "c"],
    ["clamped at the first", "a", -1, "a"],
    ["from none, down: the first", null, 1, "a"],
    ["from none, up: the last", null, -1, "c"],
    ["from one no longer listed: the first", "gone", 1, "a"],
  ] as const)("%s", (_what, selected, step, expected) => {
    expect(steppedRightItem(["a", "b", "c"], selected, step)).toBe(expected);
  });

  it("is nothing without items", () => {
    expect(steppedRightItem([], null, 1)).toBeNull();
  });
});
