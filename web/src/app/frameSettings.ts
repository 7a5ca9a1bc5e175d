// The frame's copy of every saved key, and which changes are saved after the
// short delay (data and settings) or the longer one (where the user is looking).
import { normalizeData } from "../model/appState/normalize";
import type { FrameData } from "./applyLoadedState";
import { SAVE_DELAY_DATA_MS, SAVE_DELAY_VIEW_MS } from "./appStatePersistence";

const VIEW_KEYS = new Set([
  "activeFile", "rightPanelTab", "appMode", "communityChatPlacement", "communityChatOpen", "sidebarTab", "rightTabOrder",
  "areaOrder", "leftSidebarWidth", "rightPanelWidth", "browserSplit", "browserSplitRatio", "showLeftSidebar", "showRightPanel",
  "rightPanelTabbed", "rightPanelOneColumn", "rightPanelCondensed", "oneColumnDocuments", "tableColumnWidths", "pinnedAtTop",
  "fileManagerFilters",
]);

/** Saved at once rather than after a delay. */
const IMMEDIATE_KEYS = new Set(["resourceDropDefault"]);

export function saveDelayFor(key: string): number {
  if (IMMEDIATE_KEYS.has(key)) return 0;
  return VIEW_KEYS.has(key) ? SAVE_DELAY_VIEW_MS : SAVE_DELAY_DATA_MS;
}

/** Every key at its default, as a fresh install starts. */
export function frameDefaults(): FrameData {
  return { ...normalizeData({}).data, appMode: "editor", rightPanelTab: "notes" };
}

/** The record to encode: the frame's keys with the fixed and rebuilt ones. */
export function buildAppStateRecord(settings: FrameData, activeFile: string | null, rightPanelTab: string): FrameData {
  const layout = (typeof settings.projectLayout === "object" && settings.projectLayout !== null ? settings.projectLayout : {}) as Record<string, unknown>;
  const projects = Array.isArray(settings.projects) ? settings.projects : [];
  const fileGroups = Array.isArray(settings.fileGroups) ? settings.fileGroups : [];
  return {
    ...settings,
    activeFile,
    rightPanelTab,
    backupSelectionDocumentsOnly: true,
    socialsCalendarVisible: true,
    projectLayout: {
      version: 1,
      migrationStatus: layout.migrationStatus === "organized" ? "organized" : "pending",
      projects: projects.map((p: Record<string, unknown>) => ({
        ...p,
        folderPath: typeof p.folderPath === "string" ? p.folderPath : "",
        links: p.links ?? { groupIds: p.groupIds ?? [], folderPaths: p.folderPaths ?? [], filePaths: p.filePaths ?? [] },
      })),
      fileGroups: fileGroups.map((g: Record<string, unknown>) => ({
        ...g,
        folderPath: typeof g.folderPath === "string" ? g.folderPath : "",
        projectId: typeof g.projectId === "string" ? g.projectId : null,
      })),
      disconnectedGroups: Array.isArray(layout.disconnectedGroups) ? layout.disconnectedGroups : [],
      activeProjectIds: Array.isArray(settings.activeProjectIds) ? settings.activeProjectIds : [],
    },
  };
}
