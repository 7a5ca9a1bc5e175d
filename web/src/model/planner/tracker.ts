// Tracker.md in the home folder: the habit tracker and notepad, with JSON
// front matter above the notes. Also the weekly reset and small helpers the
// Planner's loads share.
import { addDays, instantFromZoneClock, dayKeyInZone, parseDayKey, type Instant } from "../dates";
import { weekKeyOf } from "./week";

export const TRACKER_FILE = "Tracker.md";
export const TRACKER_HISTORY_FILE = "TrackerHistory.md";

export const trackerPath = (homeFolder: string) => `${homeFolder}/${TRACKER_FILE}`;
export const trackerHistoryPath = (homeFolder: string) => `${homeFolder}/${TRACKER_HISTORY_FILE}`;

export interface TrackerModule {
  habits?: unknown[];
  notes?: string;
  notepadPages?: string[];
  notepadCurrentPage?: number;
}

export interface TrackerFile {
  habits: unknown[];
  notes: string;
  notepadPages?: string[];
  notepadCurrentPage?: number;
  modules?: Record<string, TrackerModule>;
}

type Json = Record<string, unknown>;
const isObject = (v: unknown): v is Json => typeof v === "object" && v !== null && !Array.isArray(v);
const isStringList = (v: unknown): v is string[] => Array.isArray(v) && v.every((s) => typeof s === "string");

/** With notepad pages, the current page is kept in range and the notes are its text. */
function withCurrentPage<T extends TrackerModule>(record: T): T {
  const pages = record.notepadPages;
  if (!pages || pages.length === 0) return record;
  const current = Math.max(0, Math.min(Math.trunc(record.notepadCurrentPage ?? 0) || 0, pages.length - 1));
  const page: unknown = pages[current];
  return { ...record, notepadCurrentPage: current, notes: typeof page === "string" ? page : "" };
}

function readModule(value: unknown): TrackerModule | undefined {
  if (!isObject(value)) return undefined;
  const module: TrackerModule = {};
  if (Array.isArray(value.habits)) module.habits = value.habits;
  if (typeof value.notes === "string") module.notes = value.notes;
  if (isStringList(value.notepadPages)) module.notepadPages = value.notepadPages;
  if (typeof value.notepadCurrentPage === "number") module.notepadCurrentPage = value.notepadCurrentPage;
  return withCurrentPage(module);
}

/** Reads the file's text; null (a missing file) is an empty tracker. */
export function readTracker(text: string | null): TrackerFile {
  if (text === null) return { habits: [], notes: "" };
  const opening = /^---\r?\n/.exec(text);
  if (!opening) return { habits: [], notes: text };
  const closing = /\r?\n---(?:\r?\n|$)/g;
  closing.lastIndex = opening[0].length - 1;
  const match = closing.exec(text);
  if (!match) throw new Error("Tracker front matter is incomplete");
  let front: unknown;
  try {
    front = JSON.parse(text.slice(opening[0].length, match.index));
  } catch {
    throw new Error("Failed to parse Tracker.md front matter");
  }
  const record = isObject(front) ? front : {};
  const tracker: TrackerFile = {
    habits: Array.isArray(record.habits) ? record.habits : [],
    notes: text.slice(match.index + match[0].length).replace(/^\r?\n/, ""),
  };
  if (Array.isArray(record.notepadPages)) tracker.notepadPages = record.notepadPages as string[];
  if (typeof record.notepadCurrentPage === "number") tracker.notepadCurrentPage = record.notepadCurrentPage;
  const modules: Record<string, TrackerModule> = {};
  for (const [id, value] of Object.entries(isObject(record.modules) ? record.modules : {})) {
    const module = readModule(value);
    if (module) modules[id] = module;
  }
  if (Object.keys(modules).length > 0) tracker.modules = modules;
  return withCurrentPage(tracker);
}

function pagesOf(record: TrackerModule): Json {
  return record.notepadPages && record.notepadPages.length > 0
    ? { notepadPages: record.notepadPages, notepadCurrentPage: record.notepadCurrentPage ?? 0 }
    : {};
}

export function writeTracker(tracker: TrackerFile): string {
  const front: Json = { habits: tracker.habits, ...pagesOf(tracker) };
  const modules = Object.entries(tracker.modules ?? {});
  if (modules.length > 0) {
    front.modules = Object.fromEntries(
      modules.map(([id, m]) => [id, { ...(m.habits ? { habits: m.habits } : {}), ...(m.notes !== undefined ? { notes: m.notes } : {}), ...pagesOf(m) }]),
    );
  }
  return `---\n${JSON.stringify(front)}\n---\n\n${tracker.notes}`;
}

export interface TrackerReset {
  due: boolean;
  /** The week key of the week being closed. */
  completedWeek?: string;
}

/** Whether the weekly reset is due today, and which week it closes. */
export function trackerResetDue(today: string, firstDay: string | undefined, lastReset: string | undefined | null): TrackerReset {
  const thisWeek = weekKeyOf(today, firstDay);
  // A stored date that is no real day counts as none, so the reset is not stopped for good.
  if (lastReset && parseDayKey(lastReset) !== null) {
    const lastWeek = weekKeyOf(lastReset, firstDay);
    return lastWeek < thisWeek ? { due: true, completedWeek: lastWeek } : { due: false };
  }
  return today === thisWeek ? { due: true, completedWeek: addDays(thisWeek, -7) } : { due: false };
}

/** Only the latest of several overlapping loads applies its result. */
export function createGenerationToken() {
  let generation = 0;
  return {
    begin: () => ++generation,
    invalidate: () => {
      generation += 1;
    },
    owns: (value: number) => value === generation,
  };
}

const DAY_ONLY = /^\d{4}-\d{2}-\d{2}$/;

/** An all-day range of two day keys as midnight of the first day to midnight after the last, in `zone`. */
export function fetchRange(start: string, end: string, zone: string): { start: string; end: string } {
  if (!DAY_ONLY.test(start) || !DAY_ONLY.test(end)) return { start, end };
  const from = instantFromZoneClock(start, "00:00", zone);
  const to = instantFromZoneClock(addDays(end, 1), "00:00", zone);
  return from && to ? { start: from, end: to } : { start, end };
}

function midnightText(instant: Instant, zone: string): string {
  const midnight = instantFromZoneClock(dayKeyInZone(instant, zone), "00:00", zone) ?? new Date(instant).toISOString();
  return midnight.replace(/\.\d{3}Z$/, "Z");
}

export function eventFetchKey(calendarIds: readonly string[], start: Instant, end: Instant, zone: string): string {
  return JSON.stringify([calendarIds, midnightText(start, zone), midnightText(end, zone), zone]);
}
