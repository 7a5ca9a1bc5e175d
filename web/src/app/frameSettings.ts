// The frame's copy of every saved key, and the record written from it.
import { normalizeData } from "../model/appState/normalize";
import { readStoredTheme } from "../model/theme";
import type { FrameData } from "./applyLoadedState";

/** Every key at its default, as a fresh install starts. */
export function frameDefaults(): FrameData {
  return { ...normalizeData({}).data, appMode: "editor", rightPanelTab: "notes" };
}

/**
 * What the page shows until the saved state is read: the defaults in the
 * theme the last run remembered, so a light theme never starts dark and the
 * remembered theme is not overwritten by the default meanwhile.
 */
export function startingSettings(): FrameData {
  const { mode, themeId } = readStoredTheme();
  return { ...frameDefaults(), themeMode: mode, themeId };
}

/**
 * Once favourites are kept by scope, the flat list older builds read is the
 * "All projects" scope's list, never the legacy list it was migrated from.
 */
function favoritesRecord(settings: FrameData): FrameData {
  const byScope = settings.favoritesByScope;
  if (typeof byScope !== "object" || byScope === null) return {};
  const all = (byScope as Record<string, unknown>).__all__;
  return { favoriteFiles: Array.isArray(all) ? all : [] };
}

/** The record to encode: the frame's keys with the fixed and rebuilt ones. */
export function buildAppStateRecord(settings: FrameData, activeFile: string | null, rightPanelTab: string): FrameData {
  const layout = (typeof settings.projectLayout === "object" && settings.projectLayout !== null ? settings.projectLayout : {}) as Record<string, unknown>;
  const projects = Array.isArray(settings.projects) ? settings.projects : [];
  const fileGroups = Array.isArray(settings.fileGroups) ? settings.fileGroups : [];
  return {
    ...settings,
    ...favoritesRecord(settings),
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
