// @vitest-environment node
import { describe, expect, it } from "vitest";
import { accentVariables } from "../../../src/model/theme";
import { clampLeftSidebarWidth, mergeAreaOrder, rightPanelWidthFor, splitRatioAfterDrag, type AppMode } from "../../../src/app/window";
import { EDITOR_MIN_WIDTH, fitSideRegions, OUTLINE_WIDTH } from "../../../src/app/window/regionFit";

describe("pane limits", () => {
  it.each([
    [250, 250],
    [150, 200],
    [200, 200],
    [500, 500],
    [900, 500],
    [Number.NaN, 250],
  ])("the left sidebar at %d is shown %d wide", (width, expected) => {
    expect(clampLeftSidebarWidth(width)).toBe(expected);
  });

  it.each([
    [400, 1600, 400],
    [100, 1600, 280],
    [1500, 1600, 1280],
    // A width stored on a wider screen is held to 80 % of this window when applied.
    [1200, 1000, 800],
    [801, 1000, 800],
    [800, 1000, 800],
    // A window too narrow for both limits keeps the minimum.
    [400, 300, 280],
  ])("the right panel stored %d in a %d window is %d wide", (stored, windowWidth, expected) => {
    expect(rightPanelWidthFor(stored, windowWidth)).toBe(expected);
  });

  it.each([
    [0.5, 100, 1000, 0.6],
    [0.5, -100, 1000, 0.4],
    [0.5, 600, 1000, 0.8],
    [0.5, -600, 1000, 0.2],
    [0.5, 100, 0, 0.5],
    [0.95, 0, 1000, 0.8],
  ])("the split from %d moved %d px across %d px is %d", (start, delta, width, expected) => {
    expect(splitRatioAfterDrag(start, delta, width)).toBeCloseTo(expected, 10);
  });
});

describe("mode order", () => {
  it.each([
    [["editor", "planner", "board", "browser", "creator", "chat"], ["planner", "editor", "board"], ["planner", "editor", "board", "browser", "creator", "chat"]],
    [["chat", "editor", "creator", "planner", "board", "browser"], ["board", "editor", "planner"], ["board", "editor", "planner", "chat", "creator", "browser"]],
  ] as [AppMode[], AppMode[], AppMode[]][])("hidden modes keep their relative place after the shown ones", (full, shown, expected) => {
    expect(mergeAreaOrder(full, shown)).toEqual(expected);
  });
});

describe("accent variables", () => {
  it.each([
    ["#007acc", ["#007acc", "rgba(0, 122, 204, 0.5)", "rgba(0, 122, 204, 0.25)", "rgba(0, 122, 204, 0.06)", "#00558f", "#0062a3"]],
    ["#ffffff", ["#ffffff", "rgba(255, 255, 255, 0.5)", "rgba(255, 255, 255, 0.25)", "rgba(255, 255, 255, 0.06)", "#b3b3b3", "#cccccc"]],
    ["#000000", ["#000000", "rgba(0, 0, 0, 0.5)", "rgba(0, 0, 0, 0.25)", "rgba(0, 0, 0, 0.06)", "#000000", "#000000"]],
    ["#E06C75", ["#E06C75", "rgba(224, 108, 117, 0.5)", "rgba(224, 108, 117, 0.25)", "rgba(224, 108, 117, 0.06)", "#9d4c52", "#b3565e"]],
    ["not a colour", ["#007acc", "rgba(0, 122, 204, 0.5)", "rgba(0, 122, 204, 0.25)", "rgba(0, 122, 204, 0.06)", "#00558f", "#0062a3"]],
  ])("%s", (color, expected) => {
    const variables = accentVariables(color);
    expect(["--accent", "--accent-mid", "--accent-dim", "--accent-xs", "--accent-btn", "--accent-btn-hover"].map((name) => variables[name])).toEqual(expected);
  });
});

describe("side regions in a narrow window", () => {
  const wide = { left: 250, right: 400, outline: OUTLINE_WIDTH };
  it.each([
    // Room for everything: nothing changes.
    ["a wide window", 1600, wide, { left: 250, right: 400, outline: 220 }],
    // The right panel gives way first, down to its minimum, then the sidebar, then the outline.
    ["slightly narrow", 1200, wide, { left: 250, right: 330, outline: 220 }],
    ["narrower", 1130, wide, { left: 230, right: 280, outline: 220 }],
    ["at every minimum", 1040, wide, { left: 200, right: 280, outline: 160 }],
    // Then whole regions are hidden: the right panel first, then the outline.
    ["960 px with the outline open", 960, wide, { left: 200, right: 0, outline: 160 }],
    ["800 px with the outline open", 800, wide, { left: 200, right: 0, outline: 160 }],
    ["700 px with the outline open", 700, wide, { left: 200, right: 0, outline: 0 }],
    ["the smallest window", 640, wide, { left: 200, right: 0, outline: 0 }],
    ["narrower than the smallest window", 500, wide, { left: 0, right: 0, outline: 0 }],
    ["960 px without the outline", 960, { ...wide, outline: 0 }, { left: 250, right: 310, outline: 0 }],
    ["hidden regions stay hidden", 700, { left: 0, right: 400, outline: 0 }, { left: 0, right: 300, outline: 0 }],
  ])("%s", (_name, windowWidth, wanted, expected) => {
    const fitted = fitSideRegions(windowWidth, wanted);
    expect(fitted).toEqual(expected);
    if (windowWidth >= EDITOR_MIN_WIDTH) expect(windowWidth - fitted.left - fitted.right - fitted.outline).toBeGreaterThanOrEqual(EDITOR_MIN_WIDTH);
  });
});
