// What a marker scan says about the saved layout: which findings block,
// which may be passed over, and where each saved Project and Folder now is.
import { basename, isSameOrUnder, parentPath } from "../../../platform/paths";
import { nameFromFolderName, type FolderOwnerKind } from "../folderNames";

export interface ScannedEntry {
  id: string;
  folderPath: string;
  projectId?: string | null;
  entryToken?: string;
}

export interface ScanIssue {
  code: string;
  id?: string;
  markerPath?: string;
}

export interface MarkerScan {
  rootPath: string;
  rootEntryToken: string;
  projects: ScannedEntry[];
  groups: ScannedEntry[];
  issues: ScanIssue[];
}

export type KindLabel = "Project" | "Folder";

export type ReconciliationNotice =
  | { code: "duplicate-marker-identity"; kind: KindLabel; id: string; paths: string[]; message: string }
  | { code: "invalid-marker-path"; kind: KindLabel; id: string; path: string; message: string }
  | { code: "project-location-adopted" | "group-location-adopted"; kind: KindLabel; id: string; fromPath: string; toPath: string; message: string };

const isRec = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);
const str = (value: unknown): value is string => typeof value === "string";

function scannedEntry(value: unknown): ScannedEntry | null {
  if (!isRec(value) || !str(value.id) || !str(value.folderPath)) return null;
  const projectId = value.projectId === undefined || value.projectId === null ? null : str(value.projectId) ? value.projectId : undefined;
  if (projectId === undefined) return null;
  return { id: value.id, folderPath: value.folderPath, projectId, ...(str(value.entryToken) ? { entryToken: value.entryToken } : {}) };
}

/** The scan answer checked against its exact shape; null when it is not one. */
export function parseMarkerScan(value: unknown): MarkerScan | null {
  if (!isRec(value) || !str(value.rootPath) || !str(value.rootEntryToken)) return null;
  if (!Array.isArray(value.projects) || !Array.isArray(value.groups) || !Array.isArray(value.issues)) return null;
  const projects = value.projects.map(scannedEntry);
  const groups = value.groups.map(scannedEntry);
  if (projects.includes(null) || groups.includes(null)) return null;
  const issues: ScanIssue[] = [];
  for (const issue of value.issues) {
    if (!isRec(issue) || !str(issue.code)) return null;
    issues.push({ code: issue.code, ...(str(issue.id) ? { id: issue.id } : {}), ...(str(issue.markerPath) ? { markerPath: issue.markerPath } : {}) });
  }
  return { rootPath: value.rootPath, rootEntryToken: value.rootEntryToken, projects: projects as ScannedEntry[], groups: groups as ScannedEntry[], issues };
}

export const UNMANAGED_ENTRY = "unmanaged_project_entry";

/**
 * A misplaced marker of an identity the app does not know yet only keeps
 * that folder out of the layout; anything else about a known one blocks.
 */
export function isTolerableIssue(issue: ScanIssue, known: { projectIds: ReadonlySet<string>; folderIds: ReadonlySet<string> }): boolean {
  if (issue.code !== "invalid_nesting" && issue.code !== "wrong_suffix") return false;
  if (!issue.id || !issue.markerPath) return false;
  if (issue.markerPath.endsWith("/.velmar-group.json")) return !known.folderIds.has(issue.id);
  if (issue.markerPath.endsWith("/.velmar-project.json")) return !known.projectIds.has(issue.id);
  return false;
}

export function duplicatedIds(ids: readonly string[]): string[] {
  const seen = new Set<string>();
  const twice = new Set<string>();
  for (const id of ids) (seen.has(id) ? twice : seen).add(id);
  return [...twice];
}

const ownerKind = (kind: KindLabel): FolderOwnerKind => (kind === "Project" ? "project" : "group");

/** Entries that may be adopted, by id; duplicates and misplaced ones become notices instead. */
export function validScannedLocations(
  kind: KindLabel,
  entries: readonly ScannedEntry[],
  root: string,
  skip: ReadonlySet<string>,
  notices: ReconciliationNotice[],
): Map<string, ScannedEntry> {
  const byId = new Map<string, ScannedEntry[]>();
  for (const entry of entries) byId.set(entry.id, [...(byId.get(entry.id) ?? []), entry]);
  const valid = new Map<string, ScannedEntry>();
  for (const [id, found] of byId) {
    if (skip.has(id)) continue;
    if (found.length > 1) {
      const paths = found.map((entry) => entry.folderPath);
      notices.push({ code: "duplicate-marker-identity", kind, id, paths, message: `${kind} identity “${id}” appears in more than one valid marker location and was not adopted.` });
      continue;
    }
    const entry = found[0]!;
    const inside = entry.folderPath !== root && isSameOrUnder(entry.folderPath, root);
    if (!inside || nameFromFolderName(basename(entry.folderPath), ownerKind(kind)) === null) {
      notices.push({ code: "invalid-marker-path", kind, id, path: entry.folderPath, message: `${kind} identity “${id}” has an invalid scanned folder location and was not adopted.` });
      continue;
    }
    valid.set(id, entry);
  }
  return valid;
}

export function adoptionNotice(
  kind: KindLabel,
  id: string,
  names: { old: string; new: string },
  paths: { from: string; to: string },
  stillDisconnected: boolean,
): ReconciliationNotice {
  const renamed = names.new !== names.old ? ` and is now named “${names.new}”` : "";
  const disconnected = kind === "Folder" && stillDisconnected ? " It remains disconnected." : "";
  return {
    code: kind === "Project" ? "project-location-adopted" : "group-location-adopted",
    kind,
    id,
    fromPath: paths.from,
    toPath: paths.to,
    message: `${kind} “${names.old}” was found in its new folder${renamed}.${disconnected}`,
  };
}

/** The name a scanned folder gives its Project or Folder, or the saved one when it carries none. */
export function nameAt(kind: KindLabel, folderPath: string, saved: string): string {
  return nameFromFolderName(basename(folderPath), ownerKind(kind)) ?? saved;
}

/** A Folder's Project as the disk says: the Project whose folder holds it, or none at the root. */
export function physicalOwner(folderPath: string, root: string, projects: ReadonlyMap<string, ScannedEntry>): string | null {
  const parent = parentPath(folderPath);
  if (parent === root) return null;
  for (const [id, project] of projects) if (project.folderPath === parent) return id;
  return null;
}
