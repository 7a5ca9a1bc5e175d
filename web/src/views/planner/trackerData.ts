// The Tracker data each Planner module keeps: habits and a notepad.
import type { TrackerFile, TrackerModule } from "../../model/planner/tracker";

export type { TrackerFile, TrackerModule };

// The first Tracker and the first notepad keep their data at the top level, as before modules.
const TOP_LEVEL_MODULES = new Set(["tracker", "notes"]);

function slot(data: TrackerFile, moduleId: string): TrackerModule {
  return TOP_LEVEL_MODULES.has(moduleId) ? data : (data.modules?.[moduleId] ?? {});
}

function withSlot(data: TrackerFile, moduleId: string, next: TrackerModule): TrackerFile {
  if (TOP_LEVEL_MODULES.has(moduleId)) return { ...data, ...next };
  return { ...data, modules: { ...data.modules, [moduleId]: { ...data.modules?.[moduleId], ...next } } };
}

export function moduleHabits(data: TrackerFile, moduleId: string): unknown[] {
  return slot(data, moduleId).habits ?? [];
}

export function updateModuleHabits(data: TrackerFile, moduleId: string, habits: unknown[]): TrackerFile {
  return slot(data, moduleId).habits === habits ? data : withSlot(data, moduleId, { habits });
}

export interface Notepad {
  notes: string;
  notepadPages?: string[];
  notepadCurrentPage?: number;
}

export function moduleNotepad(data: TrackerFile, moduleId: string): Notepad {
  const { notes = "", notepadPages, notepadCurrentPage } = slot(data, moduleId);
  return { notes, ...(notepadPages ? { notepadPages } : {}), ...(notepadCurrentPage !== undefined ? { notepadCurrentPage } : {}) };
}

/** Replaces the notes; pages and the current page change only when given. */
export function updateModuleNotepad(data: TrackerFile, moduleId: string, notepad: Notepad): TrackerFile {
  const current = slot(data, moduleId);
  const next: TrackerModule = { notes: notepad.notes };
  if (notepad.notepadPages !== undefined) next.notepadPages = notepad.notepadPages;
  if (notepad.notepadCurrentPage !== undefined) next.notepadCurrentPage = notepad.notepadCurrentPage;
  const unchanged = (Object.keys(next) as (keyof TrackerModule)[]).every((key) => current[key] === next[key]);
  return unchanged ? data : withSlot(data, moduleId, next);
}

/** New notes for a notepad; with pages, the current page takes them too. */
export function withModuleNotes(data: TrackerFile, moduleId: string, notes: string): TrackerFile {
  const pad = moduleNotepad(data, moduleId);
  const pages = pad.notepadPages?.map((page, i) => (i === (pad.notepadCurrentPage ?? 0) ? notes : page));
  return updateModuleNotepad(data, moduleId, { ...pad, notes, ...(pages ? { notepadPages: pages } : {}) });
}

const withoutChecks = (habits: unknown[]) =>
  habits.map((habit) => (typeof habit === "object" && habit !== null && !Array.isArray(habit) ? { ...habit, checked: {} } : habit));

/** Every habit of every module loses its checks. */
export function clearHabitChecks(data: TrackerFile): TrackerFile {
  const modules =
    data.modules && Object.fromEntries(Object.entries(data.modules).map(([id, module]) => [id, module.habits ? { ...module, habits: withoutChecks(module.habits) } : module]));
  return { ...data, habits: withoutChecks(data.habits), ...(modules ? { modules } : {}) };
}
