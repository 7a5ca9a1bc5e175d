// The planner's menus: a day, a planned file, and planning a Project or Folder.
import type { CollectionKind, WeekdayName } from "../../model/appState";
import type { Group, Project } from "../../model/projectLayout";
import { call } from "./actions";
import { actedOn, sortedByName, type LibraryFacts } from "./facts";
import { item, note, rows, submenu, type MenuEntry, type MenuModel } from "./entries";
import { collectionPlannedDays, copyPathEntries, doneEntry, listsBlock, lockEntry, plannerDays, REVEAL_LABEL, shareEntry } from "./sharedEntries";

/** Above this many choices a submenu gets a filter field. */
export const FILTER_ABOVE = 4;

const ROLLOVER_TITLE = "Keeps this file in Today as the date changes without creating daily Planner entries.";
const ROLLOVER_TITLE_PLURAL = "Keeps these files in Today as the date changes without creating daily Planner entries.";

/** What the user typed in each filter field of the day menu, by the field's name. */
export interface DayFilters {
  projects: string;
  folders: string;
}
export const NO_FILTERS: DayFilters = { projects: "", folders: "" };

/** Text compared without case or accents, as names are sorted. */
function folded(text: string): string {
  return text.normalize("NFD").replace(/\p{M}/gu, "").toLocaleLowerCase();
}

function collectionChoices(
  kind: CollectionKind,
  records: readonly (Project | Group)[],
  filter: string,
  day: WeekdayName,
  facts: LibraryFacts,
): MenuEntry[] {
  const [noun, nouns] = kind === "project" ? ["projects", "Projects"] : ["folders", "Folders"];
  if (records.length === 0) return [note(`No ${noun} yet`)];
  const needle = folded(filter.trim());
  const shown = sortedByName(records).filter((record) => folded(record.name).includes(needle));
  return rows(
    records.length > FILTER_ABOVE && { kind: "filter", name: noun, label: `Filter ${nouns}`, placeholder: `Filter ${noun}…`, value: filter },
    shown.length === 0 && note("No matches"),
    shown.map((record) =>
      item(record.name, call("togglePlannedCollection", kind, record.id, day), {
        checked: collectionPlannedDays(facts, kind, record.id).has(day),
        keepOpen: "withCommand",
      }),
    ),
  );
}

export function plannerDayMenu(day: WeekdayName, label: string, facts: LibraryFacts, filters: DayFilters): MenuModel {
  return {
    label: `${label} actions`,
    entries: rows(
      facts.offers.calendar && item("New All-Day Event", call("newAllDayEvent", day)),
      submenu("Add Project", collectionChoices("project", facts.projects, filters.projects, day, facts)),
      submenu("Add Folder", collectionChoices("group", facts.folders, filters.folders, day, facts)),
    ),
  };
}

export function addToPlannerMenu(kind: CollectionKind, id: string, label: string, facts: LibraryFacts): MenuModel {
  const planned = collectionPlannedDays(facts, kind, id);
  return {
    label: `Add ${label} to Planner`,
    entries: rows(
      item("Add to Today", call("addCollectionToToday", kind, id)),
      plannerDays(planned, (day) => call("togglePlannedCollection", kind, id, day)),
      planned.size > 0 && item("Remove from All Days", call("removeCollectionFromPlanner", kind, id)),
    ),
  };
}

/** A board's file card: its done state, its Project, and the list entries. */
export function boardFileMenu(path: string, done: boolean, facts: LibraryFacts): MenuModel {
  return {
    label: "Board file actions",
    entries: rows(item(done ? "Mark as Not Done" : "Mark as Done", call("setDone", [path], !done)), item("Show in Project", call("showInProject", path)), listsBlock([path], facts)),
  };
}

export function plannerFileMenu(path: string, day: WeekdayName, facts: LibraryFacts): MenuModel {
  const files = actedOn(path, facts.selection);
  const many = files.length > 1;
  const count = files.length;
  const allRepeat = files.every((file) => facts.repeatingPlannerFiles.some((entry) => entry.filePath === file));
  const allRollover = files.every((file) => facts.rolloverPlannerFiles.some((entry) => entry.filePath === file));
  const repeatLabel = allRepeat ? (many ? `Stop repeating ${count} files` : "Stop repeating") : many ? `Repeat ${count} files every week` : "Repeat every week";
  const rolloverLabel = allRollover ? (many ? `Stop rollover for ${count} files` : "Stop rollover") : many ? `Rollover ${count} files` : "Rollover";
  return {
    label: "Planner file actions",
    entries: rows(
      item(REVEAL_LABEL, call("reveal", path)),
      item("Show in Project", call("showInProject", path)),
      copyPathEntries(path),
      item("Rename", call("rename", path)),
      shareEntry(path),
      lockEntry(path),
      listsBlock(files, facts),
      item("Archive", call("archive", files)),
      doneEntry(files, facts),
      item(repeatLabel, call("setRepeating", files, day, !allRepeat)),
      facts.offers.rollover && item(rolloverLabel, call("setRollover", files, !allRollover), { title: many ? ROLLOVER_TITLE_PLURAL : ROLLOVER_TITLE }),
      item("Remove from Planner", call("removeFromPlanner", files, day)),
    ),
  };
}
