// The authoritative Project layout: checked strictly on load (a failing
// member fails the whole layout) and kept consistent with itself.
import { repairFolder, repairLinks, repairProject } from "./records";
import type { LayoutFolder, LayoutProject, ProjectLayout } from "./types";
import { isObject, uniqueStrings } from "./values";

export const DUPLICATE_PROJECT = "The authoritative Project layout contains a duplicate Project identity.";
export const DUPLICATE_FOLDER = "The authoritative Project layout contains a duplicate Folder identity.";
export const INVALID_LAYOUT = "The authoritative Project layout is invalid and was not loaded.";

export type LayoutCheck = { ok: true; layout: ProjectLayout } | { ok: false; message: string };

class LayoutFailure extends Error {}

function strictList<T>(value: unknown, repair: (entry: unknown) => T | undefined): T[] {
  if (!Array.isArray(value)) throw new LayoutFailure(INVALID_LAYOUT);
  return value.map((entry) => {
    const repaired = repair(entry);
    if (repaired === undefined) throw new LayoutFailure(INVALID_LAYOUT);
    return repaired;
  });
}

function requireUnique(ids: string[], message: string): void {
  if (new Set(ids).size !== ids.length) throw new LayoutFailure(message);
}

function layoutProject(entry: unknown): LayoutProject | undefined {
  if (!isObject(entry)) return undefined;
  if (entry.folderPath !== undefined && typeof entry.folderPath !== "string") return undefined;
  if (entry.links !== undefined && !isObject(entry.links)) return undefined;
  const project = repairProject(entry);
  if (!project) return undefined;
  const links = project.links ?? repairLinks({ groupIds: project.groupIds, folderPaths: project.folderPaths, filePaths: project.filePaths });
  return { ...project, folderPath: project.folderPath ?? "", links };
}

function layoutFolder(entry: unknown, disconnected: boolean): LayoutFolder | undefined {
  if (!isObject(entry)) return undefined;
  if (entry.folderPath !== undefined && typeof entry.folderPath !== "string") return undefined;
  if (!disconnected && entry.projectId !== undefined && entry.projectId !== null && typeof entry.projectId !== "string") return undefined;
  const folder = repairFolder(entry);
  if (!folder) return undefined;
  return { ...folder, folderPath: folder.folderPath ?? "", projectId: disconnected ? null : (folder.projectId ?? null) };
}

export function checkLayout(value: unknown): LayoutCheck {
  try {
    if (!isObject(value) || value.version !== 1) throw new LayoutFailure(INVALID_LAYOUT);
    const projects = strictList(value.projects, layoutProject);
    requireUnique(projects.map((p) => p.id), DUPLICATE_PROJECT);
    const fileGroups = strictList(value.fileGroups, (e) => layoutFolder(e, false));
    const disconnectedGroups = value.disconnectedGroups === undefined ? [] : strictList(value.disconnectedGroups, (e) => layoutFolder(e, true));
    requireUnique(fileGroups.map((f) => f.id), DUPLICATE_FOLDER);
    requireUnique([...fileGroups, ...disconnectedGroups].map((f) => f.id), DUPLICATE_FOLDER);
    if (value.activeProjectIds !== undefined && !Array.isArray(value.activeProjectIds)) throw new LayoutFailure(INVALID_LAYOUT);
    const layout: ProjectLayout = {
      ...value,
      version: 1,
      migrationStatus: value.migrationStatus === "organized" ? "organized" : "pending",
      projects,
      fileGroups,
      disconnectedGroups,
      activeProjectIds: uniqueStrings(value.activeProjectIds),
    };
    return { ok: true, layout: normalizeLayout(layout) };
  } catch (error) {
    if (error instanceof LayoutFailure) return { ok: false, message: error.message };
    throw error;
  }
}

/** Links and Folder owners that point at nothing are dropped; the flat lists follow the links. */
export function normalizeLayout(layout: ProjectLayout): ProjectLayout {
  const projectIds = new Set(layout.projects.map((p) => p.id));
  const folderIds = new Set([...layout.fileGroups, ...layout.disconnectedGroups].map((f) => f.id));
  const projects = layout.projects.map((project) => {
    const links = { ...project.links, groupIds: project.links.groupIds.filter((id) => folderIds.has(id)) };
    return { ...project, links, groupIds: links.groupIds, folderPaths: links.folderPaths, filePaths: links.filePaths };
  });
  const fileGroups = layout.fileGroups.map((f) => (f.projectId !== null && !projectIds.has(f.projectId) ? { ...f, projectId: null } : f));
  const disconnectedGroups = layout.disconnectedGroups.map((f) => (f.projectId === null ? f : { ...f, projectId: null }));
  return { ...layout, projects, fileGroups, disconnectedGroups, activeProjectIds: layout.activeProjectIds.filter((id) => projectIds.has(id)) };
}
