import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { clampPoint, fitBelowClippingParent, keepTopInside, placeAtPoint, placeBelow, placeFlyout, placeSubmenu } from "../../src/ui";
import { setBox, setWindowSize } from "./dom";

beforeEach(() => setWindowSize(1000, 800));
afterEach(() => {
  document.body.innerHTML = "";
});

const element = (box: { left: number; top: number; width: number; height: number }, parent: HTMLElement = document.body) => {
  const node = parent.appendChild(document.createElement("div"));
  setBox(node, box);
  return node;
};

describe("clampPoint", () => {
  it.each([
    [10, 10, 100, 50, { x: 10, y: 10 }],
    [0, 0, 100, 50, { x: 4, y: 4 }],
    [990, 790, 100, 50, { x: 896, y: 746 }],
    [500, 500, 2000, 50, { x: 4, y: 500 }],
  ])("(%d, %d) for a %d × %d box → %j", (x, y, width, height, expected) => {
    expect(clampPoint(x, y, width, height, 4)).toEqual(expected);
  });
});

describe("placement", () => {
  it("moves a menu opened in the bottom right corner fully inside with a 4-pixel margin", () => {
    const menu = element({ left: 0, top: 0, width: 200, height: 300 });
    placeAtPoint(menu, 999, 799);
    expect([menu.style.left, menu.style.top]).toEqual(["796px", "496px"]);
  });

  it("limits a menu taller than the window and lets it scroll", () => {
    const menu = element({ left: 0, top: 0, width: 200, height: 1200 });
    menu.style.maxHeight = "10px"; // an earlier limit is cleared first
    placeAtPoint(menu, 100, 300);
    expect([menu.style.maxHeight, menu.style.overflowY, menu.style.top]).toEqual(["792px", "auto", "4px"]);
  });

  it.each([
    ["with room below, as asked", 100, 60, { height: 300 }, ["100px", "60px", "", ""]],
    ["taller than the room below: limited there, never moved over its anchor", 100, 60, { height: 900 }, ["100px", "60px", "736px", "auto"]],
    ["past the right edge: moved left", 950, 60, { height: 300 }, ["796px", "60px", "", ""]],
  ] as const)("an element hung under its anchor %s", (_, x, y, { height }, expected) => {
    const node = element({ left: 0, top: 0, width: 200, height });
    placeBelow(node, x, y);
    expect([node.style.left, node.style.top, node.style.maxHeight, node.style.overflowY]).toEqual(expected);
  });

  // The item is 180 pixels wide, 24 high; the window 1000 by 800.
  it.each([
    ["room on the right", { left: 600, top: 100 }, { width: 200, height: 100 }, { left: "780px", top: "96px", maxHeight: "" }],
    ["near the right edge", { left: 700, top: 100 }, { width: 200, height: 100 }, { left: "500px", top: "96px", maxHeight: "" }],
    ["near the bottom: bottom-aligned with its item", { left: 600, top: 750 }, { width: 200, height: 100 }, { left: "780px", top: "674px", maxHeight: "" }],
    ["taller than the window: limited, from the top margin", { left: 600, top: 300 }, { width: 200, height: 900 }, { left: "780px", top: "4px", maxHeight: "792px" }],
  ])("a submenu with %s", (_, at, size, expected) => {
    const item = element({ ...at, width: 180, height: 24 });
    const submenu = element({ left: 0, top: 0, ...size }, item);
    placeSubmenu(submenu);
    const { position, left, right, top, bottom, maxHeight } = submenu.style;
    expect({ position, right, bottom }).toEqual({ position: "fixed", right: "auto", bottom: "auto" });
    expect({ left, top, maxHeight }).toEqual(expected);
  });

  it("keeps a top above the window inside by moving down", () => {
    const node = element({ left: 0, top: -20, width: 100, height: 100 });
    node.style.top = "10px";
    keepTopInside(node);
    expect([node.style.top, node.style.bottom]).toEqual(["34px", "auto"]);
  });

  it("moves a flyout past the right edge to the left side with a gap", () => {
    const flyout = element({ left: 900, top: 100, width: 200, height: 100 });
    placeFlyout(flyout);
    expect([flyout.style.left, flyout.style.right]).toEqual(["auto", "calc(100% + 2px)"]);
  });

  it.each([
    ["above the clipping line", { left: 0, top: 110, width: 100, height: 300 }, "206px"],
    ["barely above, at least 48 pixels", { left: 0, top: 150, width: 100, height: 10 }, "48px"],
    ["below the line, untouched", { left: 0, top: 400, width: 100, height: 300 }, ""],
  ])("a dropdown %s", (_, box, expected) => {
    const clip = element({ left: 0, top: 200, width: 500, height: 500 });
    clip.style.overflow = "hidden";
    const dropdown = element(box, clip);
    fitBelowClippingParent(dropdown);
    expect(dropdown.style.maxHeight).toBe(expected);
  });
});
