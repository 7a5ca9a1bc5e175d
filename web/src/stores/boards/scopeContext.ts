// The layout records that decide which documents belong to a Project's board,
// read from the saved settings.
import type { FolderRecord, ProjectRecord } from "../../model/appState/types";
import type { BoardScopeContext } from "../../model/planner";

const list = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

export function boardScopeContext(settings: Record<string, unknown>): BoardScopeContext {
  return {
    projects: list<ProjectRecord>(settings.projects),
    folders: list<FolderRecord>(settings.fileGroups),
    layout: settings.projectLayout as { migrationStatus?: string } | undefined,
  };
}
