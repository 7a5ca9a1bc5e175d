// "Open today's Planner projects on launch": the Projects planned for today
// become the sidebar's selection at start-up, and a document of the first
// one opens in place of the saved one.
import { isSameOrUnder } from "../platform/paths";
import { systemTimeZone } from "../model/appState";
import { dayKeyInZone } from "../model/dates/zone";
import { readScope, scopeOfDate, weekdayNameOf, type PlannerState } from "../model/planner";
import { documentProjectIds, projectIndex } from "../model/projectLayout/owners";
import type { Group, Project } from "../model/projectLayout/records";
import type { FrameData } from "./applyLoadedState";

export interface LaunchSelection {
  /** Settings to apply: the selected Projects, combined with "or", and the current tab. */
  patch: { activeProjectIds: string[]; projectCombineMode: "or"; sidebarTabKey: string };
  /** The document to open instead of the saved one; null keeps the saved one. */
  open: string | null;
}

const records = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);
const text = (value: unknown) => (typeof value === "string" && value !== "" ? value : null);

/** Today's date key in the planner's time zone (the system's when none is set). */
export function plannerToday(data: FrameData, now: number): string {
  const zone = text(data.calendarTimezone) ?? systemTimeZone();
  return dayKeyInZone(now, zone);
}

/** The selection for the applied data, or null when the setting is off or today holds no Project or Folder. */
export function launchSelection(data: FrameData, today: string): LaunchSelection | null {
  if (data.openPlannerProjectsOnLaunch !== true) return null;
  const state = data as unknown as PlannerState;
  const day = weekdayNameOf(today);
  const planned = readScope(state, scopeOfDate(state, today)).find((entry) => entry.day === day)?.collections ?? [];
  const projects = records<Project & { filePaths?: string[] }>(data.projects);
  const groups = records<Group>(data.fileGroups);
  const remembered = (data.collectionLastFiles ?? {}) as Record<string, unknown>;
  const saved = text(data.activeFile);

  const projectIds = [...new Set(planned.filter((c) => c.kind === "project").map((c) => c.targetId))].filter((id) => projects.some((p) => p.id === id));
  if (projectIds.length > 0) {
    const first = projectIds[0]!;
    const belongs = documentProjectIds(projectIndex(projects, groups), (data.projectLayout as { migrationStatus?: unknown } | undefined)?.migrationStatus === "organized");
    const projectFiles = [...groups.filter((g) => g.projectId === first).flatMap((g) => g.filePaths), ...(projects.find((p) => p.id === first)?.filePaths ?? [])];
    const open = text(remembered[`project:${first}`]) ?? (saved && belongs(saved).includes(first) ? saved : null) ?? projectFiles[0] ?? null;
    return { patch: { activeProjectIds: projectIds, projectCombineMode: "or", sidebarTabKey: first }, open };
  }

  const folders = [...new Set(planned.filter((c) => c.kind === "group").map((c) => c.targetId))]
    .map((id) => groups.find((g) => g.id === id))
    .filter((g): g is Group => g !== undefined);
  if (folders.length === 0) return null;
  const owners = folders.map((g) => (g.projectId && projects.some((p) => p.id === g.projectId) ? g.projectId : null));
  if (owners.some((owner) => owner === null)) return null;
  const first = folders[0]!;
  const inFolder = (path: string) => first.filePaths.includes(path) || (!!first.folderPath && isSameOrUnder(path, first.folderPath));
  const open = text(remembered[`group:${first.id}`]) ?? (saved && inFolder(saved) ? saved : null) ?? first.filePaths[0] ?? null;
  return { patch: { activeProjectIds: [...new Set(owners as string[])], projectCombineMode: "or", sidebarTabKey: owners[0]! }, open };
}
