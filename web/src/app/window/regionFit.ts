// How wide the side regions are in a window that is too narrow for their
// stored widths: the editor keeps a usable width, and the side regions give
// way first. Stored widths are never changed here; a wider window shows them
// again as they were.
import { RIGHT_PANEL_MIN_WIDTH } from "../../model/appState/panelWidth";
import { LEFT_SIDEBAR_MIN_WIDTH } from "./layoutSettings";

/** The narrowest editor that still holds a readable line. */
export const EDITOR_MIN_WIDTH = 400;
export const OUTLINE_WIDTH = 220;
export const OUTLINE_MIN_WIDTH = 160;

type Side = "left" | "right" | "outline";
export type RegionWidths = Record<Side, number>;

const MINIMUM: RegionWidths = { left: LEFT_SIDEBAR_MIN_WIDTH, right: RIGHT_PANEL_MIN_WIDTH, outline: OUTLINE_MIN_WIDTH };
// The right panel is the least needed while writing, the sidebar the most
// (it is how the user gets to another document).
const SHRINK_ORDER: readonly Side[] = ["right", "left", "outline"];
const HIDE_ORDER: readonly Side[] = ["right", "outline", "left"];

/**
 * The widths to show for the regions `wanted` (0 for a hidden one) in a
 * window `windowWidth` wide: each shrinks towards its minimum in turn, then
 * each is hidden in turn, until the editor has EDITOR_MIN_WIDTH.
 */
export function fitSideRegions(windowWidth: number, wanted: RegionWidths): RegionWidths {
  const widths = { ...wanted };
  let excess = widths.left + widths.right + widths.outline + EDITOR_MIN_WIDTH - windowWidth;
  for (const side of SHRINK_ORDER) {
    if (excess <= 0) break;
    const give = Math.max(0, Math.min(excess, widths[side] - MINIMUM[side]));
    widths[side] -= give;
    excess -= give;
  }
  for (const side of HIDE_ORDER) {
    if (excess <= 0) break;
    excess -= widths[side];
    widths[side] = 0;
  }
  return widths;
}
