// How soon a change of each key reaches appstate.json: where the user is
// looking is saved after a longer pause than what they keep, and a few
// choices at once. Typed by the schema's key names, so a renamed key cannot
// silently fall into the wrong class.
import type { AppStateKey } from "./keys";

export type SaveClass = "view" | "data" | "immediate";

/** The current document, the panes and the sidebar's section and Project tab, their sizes and orders, and the file-manager filters. */
export const VIEW_STATE_KEYS = [
  "activeFile", "rightPanelTab", "appMode", "communityChatLayout", "leftPanelTab", "sidebarTabKey", "rightTabOrder", "areaOrder", "leftSidebarWidth",
  "rightPanelWidth", "browserSplit", "browserSplitRatio", "showLeftSidebar", "showRightPanel", "rightPanelTabbed", "rightPanelOneColumn",
  "rightPanelCondensed", "oneColumnFiles", "tableColumnWidths", "pinnedFilesAtTop", "fileManagerFilters",
] as const satisfies readonly AppStateKey[];

/** Saved at once rather than after a pause. */
export const IMMEDIATE_KEYS = ["resourceDropDefault"] as const satisfies readonly AppStateKey[];

const VIEW: ReadonlySet<string> = new Set(VIEW_STATE_KEYS);
const IMMEDIATE: ReadonlySet<string> = new Set(IMMEDIATE_KEYS);

export function saveClassOf(key: string): SaveClass {
  if (IMMEDIATE.has(key)) return "immediate";
  return VIEW.has(key) ? "view" : "data";
}
