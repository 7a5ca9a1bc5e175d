// @vitest-environment node
import { describe, expect, it } from "vitest";
import { appliedRightPanelWidth } from "../../../src/model/appState";

describe("appliedRightPanelWidth", () => {
  it.each([
    [400, 1200, 400],
    [5000, 1200, 960],
    [100, 1200, 280],
    [900, 300, 280],
  ])("a stored %d in a window %d wide is applied as %d", (stored, window, expected) => {
    expect(appliedRightPanelWidth(stored, window)).toBe(expected);
  });
});
