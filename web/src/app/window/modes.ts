// What the toolbar and footer buttons of each mode say, and where pressing a current one goes back to.
import type { ReactNode } from "react";
import type { AppMode } from "./layoutSettings";

/** Where a Browser button stands: the mode toggle, the toolbar's icons or the right panel's footer. */
export type BrowserButtonPlacement = "tab" | "icon" | "corner";

/** Draws something around a Browser button (the frame puts the quick-links dial there). */
export type BrowserButtonWrapper = (button: ReactNode, placement: BrowserButtonPlacement) => ReactNode;

export const MODE_LABELS: Record<AppMode, string> = {
  editor: "Editor",
  planner: "Planner",
  board: "Board",
  browser: "Browser",
  creator: "Canvas",
  chat: "Chat",
};

/** Titles of the toolbar's mode buttons that have one. */
export const MODE_BUTTON_TITLES: Partial<Record<AppMode, string>> = {
  browser: "Browse the web inside Velmar",
  creator: "Custom views and creations for this file",
  chat: "Talk with other Velmar users",
};

/** Toolbar icon buttons, in their fixed order, with their [open, hide] titles. */
export const MODE_ICON_BUTTONS: readonly { mode: AppMode; titles: [string, string] }[] = [
  { mode: "editor", titles: ["Open the Editor", "Hide the Editor"] },
  { mode: "planner", titles: ["Open the Planner", "Hide the Planner"] },
  { mode: "board", titles: ["Open the Board", "Hide the Board"] },
  { mode: "creator", titles: ["Open Canvas", "Hide Canvas"] },
  { mode: "chat", titles: ["Open Chat", "Close Chat"] },
  { mode: "browser", titles: ["Browse the web inside Velmar", "Hide the Browser"] },
];

/** Right panel footer buttons, in their fixed order. */
export const MODE_CORNER_BUTTONS: readonly { mode: AppMode; titles: [string, string] }[] = [
  ...(["editor", "planner", "board", "browser", "creator"] as const).map((mode) => ({
    mode,
    titles: [`Open the ${MODE_LABELS[mode]}`, `Hide the ${MODE_LABELS[mode]}`] as [string, string],
  })),
  { mode: "chat", titles: ["Open Chat", "Close Chat"] },
];

const ICON_FALLBACK: Record<AppMode, AppMode> = {
  editor: "planner",
  planner: "editor",
  board: "editor",
  creator: "editor",
  browser: "planner",
  chat: "editor",
};

/**
 * The mode a toolbar icon press leads to: its own mode, or, when that is
 * current already, the previous mode (or the button's fallback).
 */
export function iconButtonTarget(mode: AppMode, current: AppMode, previous: AppMode | null): AppMode {
  if (mode !== current) return mode;
  return previous !== null && previous !== mode ? previous : ICON_FALLBACK[mode];
}

/** As for the icons, except that every footer button but the planner's falls back to the planner. */
export function cornerButtonTarget(mode: AppMode, current: AppMode, previous: AppMode | null): AppMode {
  if (mode !== current) return mode;
  if (previous !== null && previous !== mode) return previous;
  return mode === "planner" ? "editor" : "planner";
}
