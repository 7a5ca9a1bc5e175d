// Reading and changing the Projects and Folders of an app-state record: the
// mirrors `projects` and `fileGroups` are what gets saved, the layout record
// carries the organisation status and the disconnected Folders.
type Rec = Record<string, unknown>;
const isRec = (value: unknown): value is Rec => typeof value === "object" && value !== null && !Array.isArray(value);

export interface ProjectView {
  id: string;
  name: string;
  folderPath: string;
  defaultBoardId?: string;
}

export interface FolderView {
  id: string;
  name: string;
  folderPath: string;
  projectId: string | null;
  filePaths: string[];
}

const text = (value: unknown) => (typeof value === "string" ? value : "");

export function projectsOf(record: Rec): ProjectView[] {
  return (Array.isArray(record.projects) ? record.projects : []).filter(isRec).map((p) => ({
    id: text(p.id),
    name: text(p.name),
    folderPath: text(p.folderPath),
    ...(typeof p.defaultBoardId === "string" ? { defaultBoardId: p.defaultBoardId } : {}),
  }));
}

export function foldersOf(record: Rec): FolderView[] {
  return (Array.isArray(record.fileGroups) ? record.fileGroups : []).filter(isRec).map((f) => ({
    id: text(f.id),
    name: text(f.name),
    folderPath: text(f.folderPath),
    projectId: typeof f.projectId === "string" ? f.projectId : null,
    filePaths: Array.isArray(f.filePaths) ? f.filePaths.filter((p): p is string => typeof p === "string") : [],
  }));
}

export function isOrganized(record: Rec): boolean {
  return isRec(record.projectLayout) && record.projectLayout.migrationStatus === "organized";
}

/** The record with one list's entry of that id changed. */
export function changeEntry(record: Rec, key: "projects" | "fileGroups" | "boards", id: string, change: (entry: Rec) => Rec): Rec {
  const list = Array.isArray(record[key]) ? (record[key] as unknown[]) : [];
  return { ...record, [key]: list.map((entry) => (isRec(entry) && entry.id === id ? change(entry) : entry)) };
}

/** Every Project's links without the Folder: it now lives in its own Project's folder or the root. */
export function dropFolderLinks(record: Rec, folderId: string, onlyProject?: string | null): Rec {
  const list = Array.isArray(record.projects) ? record.projects : [];
  return {
    ...record,
    projects: list.map((entry) => {
      if (!isRec(entry) || (onlyProject !== undefined && entry.id !== onlyProject)) return entry;
      const without = (ids: unknown) => (Array.isArray(ids) ? ids.filter((id) => id !== folderId) : ids);
      return { ...entry, groupIds: without(entry.groupIds), ...(isRec(entry.links) ? { links: { ...entry.links, groupIds: without(entry.links.groupIds) } } : {}) };
    }),
  };
}

/** The Project keeps a link to the Folder that left its folder. */
export function linkFolder(record: Rec, projectId: string, folderId: string): Rec {
  return changeEntry(record, "projects", projectId, (project) => {
    const add = (ids: unknown) => (Array.isArray(ids) ? (ids.includes(folderId) ? ids : [...ids, folderId]) : [folderId]);
    const links = isRec(project.links) ? project.links : { groupIds: project.groupIds ?? [], folderPaths: project.folderPaths ?? [], filePaths: project.filePaths ?? [] };
    return { ...project, groupIds: add(project.groupIds), links: { ...links, groupIds: add(links.groupIds) } };
  });
}
