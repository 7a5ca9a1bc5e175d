// The frame's own rules for a loaded record, beyond the codec's repairs: a
// value outside its accepted range is dropped and the frame's default stays.
import { CHOICES, RIGHT_PANEL_TABS, WEEKDAYS } from "../model/appState";
import { defaultPlannerModules } from "../views/planner";

export type FrameData = Record<string, unknown>;

const MODES = CHOICES.appMode as readonly string[];
const RECENT_LIMIT = 30;

const ONE_OF: Record<string, readonly string[]> = {
  noteTimestamps: ["off", "always", "hover"],
  taskTimestamps: ["off", "always", "hover"],
  resourceTimestamps: ["off", "always", "hover"],
  notePalette: CHOICES.notePalette,
  taskPalette: CHOICES.taskPalette,
  taskViewMode: ["compact", "full"],
  taskOrder: ["newest", "oldest"],
  projectCombineMode: ["or", "and"],
  plannerDropDefault: ["ask", "repeat", "once"],
  eventCreateMode: ["inline", "quick", "full"],
};

const isText = (value: unknown): value is string => typeof value === "string";
const isMarkdownDocument = (path: unknown) => isText(path) && /\.(md|markdown|mdlock)$/i.test(path);
const isNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

function validTimeZone(zone: unknown): zone is string {
  if (!isText(zone) || zone === "") return false;
  try {
    new Intl.DateTimeFormat("en-US", { timeZone: zone });
    return true;
  } catch {
    return false;
  }
}

/** True when the saved tree, Folders and Projects are all empty: such a library may be saved empty. */
export function libraryIsEmpty(data: FrameData): boolean {
  const empty = (value: unknown) => !Array.isArray(value) || value.length === 0;
  return empty(data.fileTree) && empty(data.fileGroups) && empty(data.projects);
}

/** `defaults` overlaid with what `loaded` may set; `repaired` names the keys whose stored value the codec replaced or clamped. */
export function applyLoadedState(defaults: FrameData, loaded: FrameData, repaired: readonly string[] = []): FrameData {
  const out: FrameData = { ...defaults, ...loaded };
  const keepDefault = (key: string) => {
    if (Object.hasOwn(defaults, key)) out[key] = defaults[key];
    else delete out[key];
  };

  if (!(RIGHT_PANEL_TABS as readonly unknown[]).includes(loaded.rightPanelTab)) out.rightPanelTab = "notes";
  if (!MODES.includes(loaded.appMode as string)) keepDefault("appMode");
  // The chat mode is the community chat in the centre: it opens there whatever placement was saved.
  if (loaded.appMode === "chat") out.communityChatLayout = { ...(out.communityChatLayout as object), placement: "center", open: true };
  if (!isText(loaded.currentFolder)) out.currentFolder = null;
  out.activeProjectIds = Array.isArray(loaded.activeProjectIds) ? loaded.activeProjectIds.filter(isText) : [];

  // A stored width below its minimum is dropped, not widened: the codec clamps it up to the minimum, which then reads as repaired.
  const belowMinimum = (key: string, min: number) => !isNumber(loaded[key]) || (loaded[key] as number) < min || (loaded[key] === min && repaired.includes(key));
  if (belowMinimum("leftSidebarWidth", 200)) keepDefault("leftSidebarWidth");
  else out.leftSidebarWidth = Math.min(loaded.leftSidebarWidth as number, 500);
  if (belowMinimum("rightPanelWidth", 280)) keepDefault("rightPanelWidth");

  if (Array.isArray(loaded.recentFiles)) out.recentFiles = loaded.recentFiles.slice(0, RECENT_LIMIT);
  if (!Array.isArray(loaded.expandedGroups)) {
    out.expandedGroups = Array.isArray(loaded.fileGroups) ? loaded.fileGroups.map((g) => (g as { id?: unknown }).id).filter(isText) : [];
  }

  if (loaded.backupSelectionDocumentsOnly !== true && Array.isArray(loaded.backupSelection)) {
    out.backupSelection = loaded.backupSelection.filter(isMarkdownDocument);
  }
  if (!Array.isArray(loaded.plannerModules)) {
    out.plannerModules = defaultPlannerModules({
      notepadPosition: loaded.notepadPosition,
      notepadPagesEnabled: loaded.notepadPagesEnabled,
      eventsViewMode: loaded.eventsViewMode,
      selectedCalendarIds: loaded.eventsSelectedCalendarIds,
    });
  }

  if (isNumber(loaded.plannerHourStart)) out.plannerHourStart = clamp(Math.round(loaded.plannerHourStart), 0, 23);
  else keepDefault("plannerHourStart");
  if (isNumber(loaded.plannerHourEnd)) out.plannerHourEnd = clamp(Math.round(loaded.plannerHourEnd), 1, 24);
  else keepDefault("plannerHourEnd");
  if (!validTimeZone(loaded.calendarTimezone)) keepDefault("calendarTimezone");
  if (!(WEEKDAYS as readonly unknown[]).includes(loaded.firstDay)) keepDefault("firstDay");
  if (!isText(loaded.socialsDefaultTime) || !/^\d{2}:\d{2}$/.test(loaded.socialsDefaultTime)) keepDefault("socialsDefaultTime");
  if (isNumber(loaded.socialsSyncMinutes) && loaded.socialsSyncMinutes > 0) out.socialsSyncMinutes = Math.round(loaded.socialsSyncMinutes);
  else keepDefault("socialsSyncMinutes");

  for (const [key, allowed] of Object.entries(ONE_OF)) if (!allowed.includes(loaded[key] as string)) keepDefault(key);
  return out;
}

/** What the loaded record decides about the page beyond the saved keys. */
export interface LoadedViewState {
  /** The modes shown so far; panes are built on first visit. */
  visitedModes: string[];
  todayOpen: boolean;
}

export function loadedViewState(applied: FrameData): LoadedViewState {
  return {
    visitedModes: MODES.includes(applied.appMode as string) ? [applied.appMode as string] : [],
    todayOpen: applied.startOnToday === true,
  };
}
