// A stored width may come from a larger screen or an imported file; applied
// as is it could hide the editor and push the resize handle off-screen.
export const RIGHT_PANEL_MIN_WIDTH = 280;
export const RIGHT_PANEL_MAX_SHARE = 0.8;

/** The right panel's width as applied to a window `windowWidth` wide. */
export function appliedRightPanelWidth(stored: number, windowWidth: number): number {
  const ceiling = Math.max(RIGHT_PANEL_MIN_WIDTH, Math.floor(windowWidth * RIGHT_PANEL_MAX_SHARE));
  return Math.min(Math.max(stored, RIGHT_PANEL_MIN_WIDTH), ceiling);
}
