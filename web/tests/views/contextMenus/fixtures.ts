// A small library for the menu tests, and a readable outline of a menu.
import { WEEKDAYS, type DayAssignment } from "../../../src/model/appState";
import type { ItemEntry, MenuEntry, MenuModel } from "../../../src/views/contextMenus/entries";
import type { LibraryFacts } from "../../../src/views/contextMenus/facts";

export const ALPHA = { id: "p-alpha", name: "Alpha", folderPath: "/lib/Alpha", overviewFile: "/lib/Alpha/Overview.md" };
export const BETA = {
  id: "p-beta",
  name: "beta",
  folderPath: "/lib/Beta",
  links: { groupIds: ["g-ideas"], folderPaths: ["/lib/Alpha/Drafts"], filePaths: ["/lib/Alpha/plan.md"] },
};
export const ECHO_10 = { id: "p-e10", name: "Écho 10" };
export const ECHO_9 = { id: "p-e9", name: "echo 9", folderPath: "/lib/Echo" };

export const NOTES = { id: "g-notes", name: "Notes", folderPath: "/lib/Alpha/Notes", projectId: ALPHA.id, filePaths: ["/lib/Alpha/Notes/a.md", "/lib/Alpha/Notes/b.md", "/lib/Alpha/Notes/c.md"] };
export const DEEP = { id: "g-deep", name: "Deep", folderPath: "/lib/Alpha/Notes/Deep", projectId: ALPHA.id, filePaths: [] };
export const IDEAS = { id: "g-ideas", name: "Ideas", folderPath: "/lib/Ideas", projectId: null, filePaths: ["/lib/Ideas/i.md"] };
export const LOOSE = { id: "g-loose", name: "Loose", projectId: "p-gone", filePaths: ["/elsewhere/x.md"] };

export function week(plan: Partial<Record<(typeof WEEKDAYS)[number], Partial<DayAssignment>>> = {}): DayAssignment[] {
  return WEEKDAYS.map((day) => ({ day, filePaths: [], plannerTasks: [], boardColumns: [], ...plan[day] }));
}

export function facts(overrides: Partial<LibraryFacts> = {}): LibraryFacts {
  return {
    projects: [ALPHA, BETA, ECHO_10, ECHO_9],
    folders: [NOTES, DEEP, IDEAS, LOOSE],
    pinnedFiles: [],
    favoriteFiles: [],
    nextFiles: [],
    inboxFiles: [],
    inboxSnoozes: {},
    alarmFiles: [],
    alarmTimes: {},
    alarmSound: "chime",
    // Thursday 2026-03-12 10:00.
    now: new Date(2026, 2, 12, 10, 0).getTime(),
    firstDay: 1,
    doneFiles: [],
    folderColors: {},
    plannerAssignments: week(),
    repeatingPlannerFiles: [],
    rolloverPlannerFiles: [],
    selection: [],
    focusedFolderId: null,
    oldBoardFolderIds: [],
    offers: {},
    ...overrides,
  };
}

/** The alarm submenu of a file without an alarm, as outlined at the fixture's moment. */
export const SET_ALARM = {
  "Set alarm": ["[Custom time…]", "Alarm calendar", "In 5 minutes", "In 15 minutes", "In 1 hour", "Tomorrow morning", "—", { Sound: ["✓ Chime", "Bell", "Beep", "Digital", "Marimba", "Soft"] }],
};

/** The menu as labels: "✓ " marks checks, submenus nest, swatch rows list their labels with the current one in brackets. */
export function outline(entries: readonly MenuEntry[]): unknown[] {
  return entries.map((entry) => {
    switch (entry.kind) {
      case "separator":
        return "—";
      case "submenu":
        return { [entry.label]: outline(entry.entries) };
      case "swatches":
        return `${entry.label}: ${entry.swatches.map((swatch) => (swatch.current ? `[${swatch.label}]` : swatch.label)).join(", ")}`;
      case "item":
        return `${entry.checked ? "✓ " : ""}${entry.label}${entry.disabled ? " (disabled)" : ""}`;
      case "field":
      case "filter":
        return `[${entry.placeholder}]`;
      default:
        return entry.label;
    }
  });
}

/** The top-level labels only (submenus by their label). */
export function labels(model: MenuModel): string[] {
  return model.entries.flatMap((entry) => ("label" in entry && entry.kind !== "swatches" ? [entry.label] : []));
}

/** The entry at a path of labels ("Add to Next", "Top"). */
export function entryAt(model: MenuModel | MenuEntry[], ...path: string[]): MenuEntry {
  let entries = Array.isArray(model) ? model : model.entries;
  let found: MenuEntry | undefined;
  for (const label of path) {
    found = entries.find((entry) => "label" in entry && entry.label === label);
    if (!found) throw new Error(`no entry ${label} in ${JSON.stringify(outline(entries))}`);
    if (found.kind === "submenu") entries = found.entries;
  }
  return found!;
}

export function itemAt(model: MenuModel, ...path: string[]): ItemEntry {
  const entry = entryAt(model, ...path);
  if (entry.kind !== "item") throw new Error(`${path.join(" › ")} is a ${entry.kind}`);
  return entry;
}
