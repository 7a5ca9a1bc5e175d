// Blocks of entries that several menus share.
import { WEEKDAYS, type CollectionKind, type WeekdayName } from "../../model/appState";
import type { LinkTarget } from "../../model/projectLayout";
import { isLockedPath } from "../../platform/native";
import { ALARM_SOUNDS, alarmPresets, snoozePresets, timeLabel } from "../../model/alarms";
import { atCall, call, textCall, type MenuCall } from "./actions";
import { isDocument, isMarkdown, resourceFolderPath } from "./documents";
import { daysPlanning, ownProject, projectLinks, sortedByName, type LibraryFacts } from "./facts";
import { calendar, dateTime, field, item, note, rows, SEPARATOR, submenu, type MenuEntry } from "./entries";
import { platformWords } from "../../platform/platformWords";

export const REVEAL_LABEL = `Show in ${platformWords.fileManager}`;
const ROOT_LABEL = "Velmar root";

export function copyPathEntries(path: string): MenuEntry[] {
  return rows(
    item("Copy File Path", call("copyText", path)),
    isDocument(path) && item("Copy Folder Path", call("copyText", resourceFolderPath(path))),
  );
}

export function shareEntry(path: string): MenuEntry[] {
  return rows(isMarkdown(path) && item("Share online…", call("share", path)));
}

/** A locked file offers only its removal: a name like "x.markdown.mdlock" is locked, not Markdown. */
export function lockEntry(path: string): MenuEntry[] {
  if (isLockedPath(path)) return [item("Remove Lock", call("removeLock", path))];
  return rows(isMarkdown(path) && item("Lock with PIN…", call("lock", path)));
}

function wakeTime(at: number): string {
  return new Date(at).toLocaleString(undefined, { weekday: "short", month: "short", day: "numeric", hour: "numeric", minute: "2-digit" });
}

/** "Set alarm" (or "Change alarm"): a typed time, the presets, the sound of new alarms and removal. */
export function alarmMenu(paths: string[], facts: LibraryFacts): MenuEntry {
  const times = paths.map((path) => facts.alarmTimes[path]).filter((at): at is number => at !== undefined);
  const any = paths.some((path) => facts.alarmFiles.includes(path));
  const shared = times.length === paths.length && times.every((at) => at === times[0]) ? times[0] : undefined;
  return submenu(
    any ? "Change alarm" : "Set alarm",
    rows(
      field("Alarm until", "Custom time…", textCall("setAlarmFromText", paths), { timePreview: { firstDay: facts.firstDay } }),
      calendar("Alarm calendar", facts.firstDay, atCall("setAlarmAt", paths)),
      alarmPresets(new Date(facts.now)).map((preset) => item(preset.label, call("setAlarmAt", paths, preset.at), { hint: timeLabel(preset.at, facts.now) })),
      SEPARATOR,
      submenu(
        "Sound",
        ALARM_SOUNDS.map((sound) => item(sound.label, call("setAlarmSound", sound.id), { checked: sound.id === facts.alarmSound, keepOpen: "always" })),
      ),
      any && item("Remove alarm", call("removeAlarm", paths)),
    ),
    shared !== undefined ? timeLabel(shared, facts.now) : undefined,
  );
}

/** The Inbox's "Snooze": the presets that apply now, then a typed time. */
export function snoozeMenu(paths: string[], facts: LibraryFacts): MenuEntry {
  return submenu(
    "Snooze",
    rows(
      snoozePresets(new Date(facts.now), facts.firstDay).map((preset) => item(preset.label, call("snoozeUntil", paths, preset.at), { hint: timeLabel(preset.at, facts.now) })),
      SEPARATOR,
      field("Snooze until", "Custom: fri 3pm, in 2 days…", textCall("snoozeFromText", paths), { timePreview: { firstDay: facts.firstDay } }),
      dateTime("Snooze until date", atCall("snoozeUntil", paths)),
    ),
  );
}

/** Next, Inbox, snooze, alarm and Favorite for the documents among `paths`; none when there are none. */
export function listsBlock(paths: readonly string[], facts: LibraryFacts): MenuEntry[] {
  const files = paths.filter(isDocument);
  if (files.length === 0) return [];
  const some = (list: readonly string[]) => files.some((path) => list.includes(path));
  const inInbox = some(facts.inboxFiles);
  const snoozed = files.filter((path) => facts.inboxSnoozes[path] !== undefined);
  const markdown = files.filter(isMarkdown);
  const allFavorite = files.every((path) => facts.favoriteFiles.includes(path));
  return rows(
    submenu("Add to Next", [item("Top", call("addToNext", files, "top")), item("Bottom", call("addToNext", files, "bottom"))]),
    some(facts.nextFiles) && item("Remove from Next", call("removeFromNext", files)),
    files.some((path) => !facts.inboxFiles.includes(path)) && item("Add to Inbox", call("addToInbox", files)),
    inInbox && item("Remove from Inbox", call("removeFromInbox", files)),
    inInbox && snoozeMenu(files, facts),
    snoozed.length > 0 &&
      item("Unsnooze", call("unsnooze", files), files.length === 1 ? { hint: wakeTime(facts.inboxSnoozes[files[0]!]!) } : {}),
    markdown.length > 0 && alarmMenu(markdown, facts),
    item("Favorite", call("setFavorite", files, !allFavorite), { checked: allFavorite }),
  );
}

/** "Link to Projects…": every Project but the target's own, checked when it links the target. */
export function linkToProjects(target: LinkTarget, facts: LibraryFacts): MenuEntry {
  const own = ownProject(facts, target);
  const others = sortedByName(facts.projects.filter((project) => project.id !== own));
  const entries =
    others.length > 0
      ? others.map((project) => item(project.name, call("toggleProjectLink", project.id, target), { checked: projectLinks(project, target) }))
      : [note(facts.projects.length === 0 ? "No projects yet" : "No other projects")];
  return submenu("Link to Projects…", entries);
}

/** "Move to Project…": optionally the root, then the Projects; the current one is checked. */
export function moveToProject(
  facts: LibraryFacts,
  current: string | null,
  move: (projectId: string | null) => MenuCall,
  { withRoot, onlyWithFolder }: { withRoot: boolean; onlyWithFolder: boolean },
): MenuEntry {
  const projects = sortedByName(facts.projects.filter((project) => !onlyWithFolder || !!project.folderPath));
  return submenu(
    "Move to Project…",
    rows(
      withRoot && facts.offers.projectRoot !== false && [item(ROOT_LABEL, move(null), { checked: current === null }), SEPARATOR],
      projects.map((project) => item(project.name, move(project.id), { checked: project.id === current })),
    ),
  );
}

/** The seven days, each checked when planned; Command keeps the menu open for the next. */
export function plannerDays(planned: Set<WeekdayName>, toggle: (day: WeekdayName) => MenuCall): MenuEntry[] {
  return WEEKDAYS.map((day) => item(day, toggle(day), { checked: planned.has(day), keepOpen: "withCommand" }));
}

export function collectionPlannedDays(facts: LibraryFacts, kind: CollectionKind, id: string): Set<WeekdayName> {
  return daysPlanning(facts, (day) => (day.collections ?? []).some((entry) => entry.kind === kind && entry.targetId === id));
}

export function filePlannedDays(facts: LibraryFacts, path: string): Set<WeekdayName> {
  return daysPlanning(facts, (day) => day.filePaths.includes(path));
}

/** "Mark as Done" unless every file is done already. */
export function doneEntry(paths: string[], facts: LibraryFacts, suffix = ""): MenuEntry {
  const allDone = paths.every((path) => facts.doneFiles.includes(path));
  return item((allDone ? "Mark as Not Done" : "Mark as Done") + suffix, call("setDone", paths, !allDone));
}

/** "Pin" unless every file is pinned; pinning touches only the unpinned ones. */
export function pinEntry(paths: string[], facts: LibraryFacts, suffix = ""): MenuEntry {
  const unpinned = paths.filter((path) => !facts.pinnedFiles.includes(path));
  return unpinned.length === 0 ? item("Unpin" + suffix, call("setPinned", paths, false)) : item("Pin" + suffix, call("setPinned", unpinned, true));
}
