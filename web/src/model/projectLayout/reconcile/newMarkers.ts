// Projects and Folders made outside the app: markers the saved layout does
// not know, in places where the app itself would have made them.
import { parentPath } from "../../../platform/paths";
import { createFolderInLayout, createProjectInLayout } from "../lifecycle";
import { isTolerableIssue, UNMANAGED_ENTRY, validScannedLocations, type MarkerScan, type ReconciliationNotice, type ScannedEntry } from "./markers";

type Rec = Record<string, unknown>;
const isRec = (value: unknown): value is Rec => typeof value === "object" && value !== null && !Array.isArray(value);
const records = (value: unknown): Rec[] => (Array.isArray(value) ? value.filter(isRec) : []);
const text = (value: unknown): string => (typeof value === "string" ? value : "");

export interface KnownLayout {
  projectIds: Set<string>;
  folderIds: Set<string>;
  /** The folders of every saved Project, Folder and disconnected Folder. */
  folderPaths: Set<string>;
}

/** What the saved layout already manages, by id and by folder. */
export function knownLayout(data: Rec): KnownLayout {
  const layout = isRec(data.projectLayout) ? data.projectLayout : {};
  const projects = [...records(layout.projects), ...records(data.projects)];
  const folders = [...records(layout.fileGroups), ...records(layout.disconnectedGroups), ...records(data.fileGroups)];
  return {
    projectIds: new Set(projects.map((p) => text(p.id))),
    folderIds: new Set(folders.map((f) => text(f.id))),
    folderPaths: new Set([...projects, ...folders].map((entry) => text(entry.folderPath)).filter((path) => path !== "")),
  };
}

/** Whether a scan holds a finding that would send the start-up comparison into repair. */
export function scanBlocks(scan: MarkerScan, known: KnownLayout): boolean {
  return scan.issues.some((issue) => issue.code !== UNMANAGED_ENTRY && !isTolerableIssue(issue, known));
}

export interface NewMarkers {
  projects: ScannedEntry[];
  /** Each with the Project it belongs to (a known or a new one), or null at the library's top. */
  folders: (ScannedEntry & { ownerId: string | null })[];
}

/**
 * New Projects lie directly in the library folder; new Folders lie directly
 * in the library folder naming no Project, or directly in the folder of the
 * known or new Project their marker names. Ids and folders the layout knows
 * are never new.
 */
export function newLayoutMarkers(scan: MarkerScan, known: KnownLayout): NewMarkers {
  const ignored: ReconciliationNotice[] = [];
  const root = scan.rootPath;
  const isFree = (entry: ScannedEntry) => !known.folderPaths.has(entry.folderPath);
  const projectsById = validScannedLocations("Project", scan.projects, root, new Set(), ignored);
  const projects = [...projectsById.values()].filter((entry) => !known.projectIds.has(entry.id) && isFree(entry) && parentPath(entry.folderPath) === root);
  const projectFolders = new Map<string, string>();
  for (const [id, entry] of projectsById) if (known.projectIds.has(id) || projects.includes(entry)) projectFolders.set(id, entry.folderPath);
  const folders: NewMarkers["folders"] = [];
  for (const entry of validScannedLocations("Folder", scan.groups, root, new Set(), ignored).values()) {
    if (known.folderIds.has(entry.id) || !isFree(entry)) continue;
    const parent = parentPath(entry.folderPath);
    const owner = entry.projectId ?? null;
    if (owner === null ? parent === root : projectFolders.get(owner) === parent) folders.push({ ...entry, ownerId: owner });
  }
  return { projects, folders };
}

export interface AddedEntry {
  kind: "Project" | "Folder";
  id: string;
  name: string;
}

/** The runtime lists copied into the saved layout, so the next creation checks against both. */
function mirrored(record: Rec): Rec {
  const layout = isRec(record.projectLayout) ? record.projectLayout : {};
  return { ...record, projectLayout: { ...layout, projects: record.projects, fileGroups: record.fileGroups, activeProjectIds: record.activeProjectIds } };
}

/**
 * The record with the new Projects and Folders added (named after their
 * folders), the active selection left as it was; a marker that cannot be
 * added is left as a plain folder with the reason.
 */
export function withNewMarkers(
  record: Rec,
  found: NewMarkers,
  now: Date,
  nameOf: (kind: "Project" | "Folder", folderPath: string) => string,
): { record: Rec; added: AddedEntry[]; leftAsPlain: string[] } {
  const added: AddedEntry[] = [];
  const leftAsPlain: string[] = [];
  let next = mirrored(record);
  const keep = { activeProjectIds: record.activeProjectIds, activeBoardId: record.activeBoardId };
  const attempt = (entry: AddedEntry, folderPath: string, create: (current: Rec) => Rec) => {
    try {
      next = mirrored({ ...create(next), ...keep });
      added.push(entry);
    } catch (error) {
      leftAsPlain.push(`${entry.kind} marker ${entry.id} at ${folderPath}: ${error instanceof Error ? error.message : String(error)}`);
    }
  };
  for (const project of found.projects) {
    const name = nameOf("Project", project.folderPath);
    attempt({ kind: "Project", id: project.id, name }, project.folderPath, (current) =>
      createProjectInLayout(current, { projectId: project.id, name, createdAt: now.toISOString(), folderPath: project.folderPath }),
    );
  }
  for (const folder of found.folders) {
    const name = nameOf("Folder", folder.folderPath);
    attempt({ kind: "Folder", id: folder.id, name }, folder.folderPath, (current) =>
      createFolderInLayout(current, { groupId: folder.id, name, createdAt: now, folderPath: folder.folderPath, projectId: folder.ownerId }),
    );
  }
  return { record: next, added, leftAsPlain };
}
