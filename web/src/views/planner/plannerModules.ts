// The Planner's modules: Tracker, notepads, calendar events, Inbox and Backlog.
import { normalizePlannerModules as normalizeStoredModules } from "../../model/appState";
import type { PlannerModuleKind, PlannerModuleRecord } from "../../model/appState/types";

export type PlannerModule = PlannerModuleRecord;

export const PLANNER_MODULE_LABELS: Record<PlannerModuleKind, string> = {
  tracker: "Tracker",
  notes: "Notes",
  events: "Events",
  inbox: "Inbox",
  backlog: "Backlog",
};

/** Settings from before modules existed. */
export interface LegacyPlannerSettings {
  notepadPagesEnabled?: unknown;
  notepadPosition?: unknown;
  eventsViewMode?: unknown;
  selectedCalendarIds?: unknown;
}

const uniqueTexts = (value: unknown) => (Array.isArray(value) ? [...new Set(value.filter((entry): entry is string => typeof entry === "string"))] : []);

export function defaultPlannerModules(settings: LegacyPlannerSettings = {}): PlannerModule[] {
  const tracker: PlannerModule = { id: "tracker", kind: "tracker" };
  const notepad: PlannerModule = { id: "notes", kind: "notes", ...(settings.notepadPagesEnabled === true ? { pagesEnabled: true } : {}) };
  const calendars = uniqueTexts(settings.selectedCalendarIds);
  const events: PlannerModule = {
    id: "events",
    kind: "events",
    ...(settings.eventsViewMode === "upcoming" || settings.eventsViewMode === "week" ? { eventsViewMode: settings.eventsViewMode } : {}),
    ...(calendars.length > 0 ? { eventsCalendarIds: calendars } : {}),
  };
  return settings.notepadPosition === "left" ? [notepad, tracker, events] : [tracker, notepad, events];
}

/** The stored list cleaned by the app-state codec's own rule, or null when it is not a list (the defaults apply then). */
export function normalizePlannerModules(value: unknown): PlannerModule[] | null {
  return normalizeStoredModules(value) ?? null;
}

function randomModuleSuffix(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
}

export function addPlannerModule(modules: readonly PlannerModule[], kind: PlannerModuleKind, suffix: () => string = randomModuleSuffix): PlannerModule[] {
  let id: string;
  do id = `${kind}-${suffix()}`;
  while (modules.some((module) => module.id === id));
  return [...modules, { id, kind }];
}

export function hidePlannerModule(modules: readonly PlannerModule[], id: string): PlannerModule[] {
  return modules.map((module) => (module.id === id ? { ...module, hidden: true as const } : module));
}

/** Shown again, a module goes to the end of the list. */
export function showPlannerModule(modules: readonly PlannerModule[], id: string): PlannerModule[] {
  const module = modules.find((candidate) => candidate.id === id);
  if (!module) return [...modules];
  const { hidden: _hidden, ...shown } = module;
  return [...modules.filter((candidate) => candidate.id !== id), shown];
}

export function updatePlannerModule(modules: readonly PlannerModule[], id: string, patch: Partial<Omit<PlannerModule, "id" | "kind">>): PlannerModule[] {
  return modules.map((module) => (module.id === id ? { ...module, ...patch } : module));
}

/** Moves a module before another one, or to the end without one. */
export function movePlannerModule(modules: readonly PlannerModule[], id: string, beforeId: string | null): PlannerModule[] {
  const module = modules.find((candidate) => candidate.id === id);
  if (!module || id === beforeId) return [...modules];
  const rest = modules.filter((candidate) => candidate.id !== id);
  const at = beforeId === null ? -1 : rest.findIndex((candidate) => candidate.id === beforeId);
  if (at < 0) return [...rest, module];
  return [...rest.slice(0, at), module, ...rest.slice(at)];
}

/** The kind label, numbered from the second module of the same kind on (hidden ones count). */
export function plannerModuleLabel(modules: readonly PlannerModule[], id: string): string {
  const module = modules.find((candidate) => candidate.id === id);
  if (!module) return "";
  const position = modules.filter((candidate) => candidate.kind === module.kind).indexOf(module) + 1;
  const label = PLANNER_MODULE_LABELS[module.kind];
  return position > 1 ? `${label} ${position}` : label;
}
