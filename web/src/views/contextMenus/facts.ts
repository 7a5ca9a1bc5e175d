// What the menus read about the library: the app-state lists and records they
// decide on, plus what the host offers. Plain data, so menus stay pure.
import type { AlarmSoundId } from "../../model/alarms";
import type { DayAssignment, RepeatingPlannerFile, RolloverPlannerFile, WeekdayName } from "../../model/appState";
import { isSameOrUnder, linksOf, physicalProject, type Group, type LinkTarget, type Project } from "../../model/projectLayout";

/** Entries the host can carry out only in some places. */
export interface MenuOffers {
  showInProject?: boolean;
  duplicate?: boolean;
  /** Sharing a Folder as a collection. */
  shareCollection?: boolean;
  /** Moving a Folder to the library root; allowed unless false. */
  projectRoot?: boolean;
  /** Whether the planner's calendar is on (all-day events). */
  calendar?: boolean;
  /** Whether files may roll over in Today. */
  rollover?: boolean;
}

export interface LibraryFacts {
  projects: readonly Project[];
  /** The Folders in list order. */
  folders: readonly Group[];
  pinnedFiles: readonly string[];
  favoriteFiles: readonly string[];
  nextFiles: readonly string[];
  /** The files lying in the Inbox now. */
  inboxFiles: readonly string[];
  inboxSnoozes: Readonly<Record<string, number>>;
  alarmFiles: readonly string[];
  /** When each file's alarm is set for. */
  alarmTimes: Readonly<Record<string, number>>;
  /** The sound of new alarms. */
  alarmSound: AlarmSoundId;
  /** The moment the menu opened, for the time presets. */
  now: number;
  /** The week's first day for "Next week", 0 = Sunday. */
  firstDay: number;
  doneFiles: readonly string[];
  folderColors: Readonly<Record<string, string>>;
  /** The undated week, Monday to Sunday. */
  plannerAssignments: readonly DayAssignment[];
  repeatingPlannerFiles: readonly RepeatingPlannerFile[];
  rolloverPlannerFiles: readonly RolloverPlannerFile[];
  /** The selected rows of the list the menu opened from. */
  selection: readonly string[];
  focusedFolderId: string | null;
  /** Folders that still have an old linked board. */
  oldBoardFolderIds: readonly string[];
  offers: MenuOffers;
}

const byName = new Intl.Collator(undefined, { sensitivity: "base", numeric: true });

/** Named records sorted as people read names: case and accents aside, numbers by value. */
export function sortedByName<T extends { name: string }>(records: readonly T[]): T[] {
  return [...records].sort((a, b) => byName.compare(a.name, b.name));
}

/** The files a right-click acts on: the whole selection when the row is part of it. */
export function actedOn(path: string, selection: readonly string[]): string[] {
  return selection.includes(path) ? [...selection] : [path];
}

export function folderById(facts: LibraryFacts, id: string): Group | undefined {
  return facts.folders.find((folder) => folder.id === id);
}

/** The Folders whose folder holds the path. */
export function foldersHolding(facts: LibraryFacts, path: string): Group[] {
  return facts.folders.filter((folder) => !!folder.folderPath && isSameOrUnder(path, folder.folderPath));
}

export function ownProject(facts: LibraryFacts, target: LinkTarget): string | null {
  if ("groupId" in target) return folderById(facts, target.groupId)?.projectId ?? null;
  return physicalProject("folderPath" in target ? target.folderPath : target.filePath, facts.projects, facts.folders);
}

export function projectLinks(project: Project, target: LinkTarget): boolean {
  const links = linksOf(project);
  if ("groupId" in target) return links.groupIds.includes(target.groupId);
  if ("folderPath" in target) return links.folderPaths.includes(target.folderPath);
  return links.filePaths.includes(target.filePath);
}

export function daysPlanning(facts: LibraryFacts, planned: (day: DayAssignment) => boolean): Set<WeekdayName> {
  return new Set(facts.plannerAssignments.filter(planned).map((day) => day.day));
}
