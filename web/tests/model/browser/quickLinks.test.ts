import { describe, expect, it } from "vitest";
import { cornerDialWidth, dropSide, quickLinkHost, quickLinkMenuPlace, quickLinkName, quickLinkTooltip } from "../../../src/model/browser/quickLinks";

describe("a quick link's name and tooltip", () => {
  it.each([
    ["https://www.example.com/a", "Example", "example.com", "Example", "Example\nexample.com"],
    ["https://docs.example.org/", "", "docs.example.org", "docs.example.org", "docs.example.org"],
    ["http://127.0.0.1:8000/x", "  ", "127.0.0.1", "127.0.0.1", "127.0.0.1"],
    ["not an address", "", "not an address", "not an address", "not an address"],
    ["https://WWW.Example.com/", "<b>Bold</b>", "example.com", "<b>Bold</b>", "<b>Bold</b>\nexample.com"],
  ])("%s titled %j", (url, title, host, name, tooltip) => {
    expect([quickLinkHost(url), quickLinkName({ url, title }), quickLinkTooltip({ url, title })]).toEqual([host, name, tooltip]);
  });
});

describe("where a dragged link drops", () => {
  const target = { left: 100, width: 40 };
  it.each([
    [101, false, "before"],
    [119, false, "before"],
    [120, false, "after"],
    [139, false, "after"],
    [101, true, "after"],
    [130, true, "before"],
  ] as const)("at x %d (right to left: %s) → %s", (x, rtl, side) => {
    expect(dropSide(x, target, rtl)).toBe(side);
  });
});

describe("the removal menu's place", () => {
  const view = { width: 800, height: 600 };
  const menu = { width: 200, height: 40 };
  it.each([
    ["below the toolbar's link", { left: 300, top: 10, width: 28, height: 28 }, false, { left: 214, top: 44 }],
    ["above when below does not fit", { left: 300, top: 540, width: 28, height: 28 }, false, { left: 214, top: 494 }],
    ["below when neither fits", { left: 300, top: 20, width: 28, height: 560 }, false, { left: 214, top: 586 }],
    ["above the corner's link", { left: 700, top: 540, width: 40, height: 40 }, true, { left: 588, top: 494 }],
    ["below the corner's link when above does not fit", { left: 20, top: 20, width: 40, height: 40 }, true, { left: 12, top: 66 }],
  ])("%s", (_, link, corner, place) => {
    expect(quickLinkMenuPlace(link, menu, view, corner)).toEqual(place);
  });

  it.each([
    [500, 300, 184],
    [330, 300, 40],
  ])("the corner dial beside a bar at %d in a panel from %d is at most %d wide", (bar, panel, width) => {
    expect(cornerDialWidth(bar, panel)).toBe(width);
  });
});
