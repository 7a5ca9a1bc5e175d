// The menus' facts read from the page's app-state record, plus what only the
// host knows at the moment of the right-click.
import type { DayAssignment, RepeatingPlannerFile, RolloverPlannerFile } from "../../model/appState";
import type { Group, Project } from "../../model/projectLayout";
import { inboxList } from "../../model/trays";
import type { AlarmSoundId } from "../../model/alarms";
import type { LibraryFacts, MenuOffers } from "./facts";
import { allFavorites, type StateRecord } from "./listEdits";

export interface MenuSituation {
  selection: readonly string[];
  doneFiles?: readonly string[];
  alarmFiles?: readonly string[];
  alarmTimes?: Readonly<Record<string, number>>;
  alarmSound?: AlarmSoundId;
  now?: number;
  focusedFolderId?: string | null;
  offers?: MenuOffers;
}

const WEEK_FROM_SUNDAY = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];
const listOf = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);
const textsOf = (value: unknown): string[] => listOf<unknown>(value).filter((entry): entry is string => typeof entry === "string");
const recordOf = <T>(value: unknown): Record<string, T> => (typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, T>) : {});

/** Folders that still have their own board from before Project boards (linked, not retired). */
function foldersWithOldBoards(state: StateRecord): string[] {
  return listOf<{ groupId?: unknown; archivedAt?: unknown }>(state.boards)
    .filter((board) => typeof board?.groupId === "string" && board.archivedAt === undefined)
    .map((board) => board.groupId as string);
}

/** The documents whose loaded data says they are done. */
export function doneFilesIn(loaded: Readonly<Record<string, { todoDone?: boolean } | undefined>>): string[] {
  return Object.entries(loaded).filter(([, data]) => data?.todoDone === true).map(([path]) => path);
}

export function libraryFacts(state: StateRecord, situation: MenuSituation): LibraryFacts {
  const projects = listOf<Project>(state.projects);
  const folders = listOf<Group>(state.fileGroups);
  const root = typeof state.homeFolder === "string" ? state.homeFolder : "";
  const now = situation.now ?? Date.now();
  // The Inbox as its tray lists it, awake and snoozed alike.
  const inbox = root === "" ? { awake: [], snoozed: [] } : inboxList(state, root, now);
  return {
    projects,
    folders,
    pinnedFiles: textsOf(state.pinnedFiles),
    favoriteFiles: allFavorites(state),
    nextFiles: textsOf(state.nextFiles),
    inboxFiles: [...inbox.awake, ...inbox.snoozed.map((entry) => entry.path)],
    inboxSnoozes: recordOf<number>(state.inboxSnoozes),
    folderColors: recordOf<string>(state.folderColors),
    plannerAssignments: listOf<DayAssignment>(state.plannerAssignments),
    repeatingPlannerFiles: listOf<RepeatingPlannerFile>(state.repeatingPlannerFiles),
    rolloverPlannerFiles: listOf<RolloverPlannerFile>(state.rolloverPlannerFiles),
    selection: situation.selection,
    doneFiles: situation.doneFiles ?? [],
    alarmFiles: situation.alarmFiles ?? Object.keys(situation.alarmTimes ?? {}),
    alarmTimes: situation.alarmTimes ?? {},
    alarmSound: situation.alarmSound ?? "chime",
    now,
    firstDay: Math.max(0, WEEK_FROM_SUNDAY.indexOf(String(state.firstDay ?? "Monday"))),
    focusedFolderId: situation.focusedFolderId ?? null,
    oldBoardFolderIds: foldersWithOldBoards(state),
    offers: situation.offers ?? {},
  };
}
