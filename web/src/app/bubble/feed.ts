// What the floating bubble shows of the workspace: the Inbox and Next
// documents, the Projects with their Folders and the Folders outside any
// Project, with the interface's readiness and accent. Sent as JSON text.
import { coveringProjects, type Group, type Project } from "../../model/projectLayout";
import { inboxList } from "../../model/trays/inbox";
import { basename, parentPath } from "../../platform/paths";

export interface BubbleFile {
  path: string;
  title: string;
}
export interface BubbleNextFile extends BubbleFile {
  projectIds: string[];
  context: string;
  color?: string;
}
export interface BubbleFolder {
  id: string;
  name: string;
}
export interface BubbleFeed {
  ready: boolean;
  accent: string;
  inbox: BubbleFile[];
  next: BubbleNextFile[];
  projects: (BubbleFolder & { folders: BubbleFolder[] })[];
  rootFolders: BubbleFolder[];
}

export interface BubbleFeedInput {
  ready: boolean;
  /** The saved workspace state. */
  state: Record<string, unknown>;
  now: number;
}

const list = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);
const texts = (value: unknown): string[] => list<unknown>(value).filter((v): v is string => typeof v === "string");
const folderOf = (group: Group): BubbleFolder => ({ id: group.id, name: group.name });

/** The file name without its extension. */
export function fileTitle(path: string): string {
  const name = basename(path);
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

/** The Folder that holds the document: by its list, else by its directory. */
function holdingFolder(path: string, groups: readonly Group[]): Group | undefined {
  return groups.find((group) => group.filePaths.includes(path)) ?? groups.find((group) => !!group.folderPath && group.folderPath === parentPath(path));
}

export function bubbleFeed({ ready, state, now }: BubbleFeedInput): BubbleFeed {
  const projects = list<Project>(state.projects).filter((p) => typeof p?.id === "string" && typeof p.name === "string");
  const groups = list<Group>(state.fileGroups).filter((g) => typeof g?.id === "string" && typeof g.name === "string" && Array.isArray(g.filePaths));
  const library = typeof state.homeFolder === "string" ? state.homeFolder : "";
  const projectIds = new Set(projects.map((p) => p.id));
  const accent = typeof state.accentColor === "string" ? state.accentColor : "";
  const next = texts(state.nextFiles).map((path): BubbleNextFile => {
    const covering = new Set(coveringProjects(path, projects, groups));
    const ids = projects.filter((p) => covering.has(p.id)).map((p) => p.id);
    const folder = holdingFolder(path, groups);
    const context = folder?.name ?? projects.find((p) => p.id === ids[0])?.name ?? "";
    const entry: BubbleNextFile = { path, title: fileTitle(path), projectIds: ids, context };
    if (typeof folder?.color === "string" && folder.color !== "") entry.color = folder.color;
    return entry;
  });
  return {
    ready,
    accent,
    inbox: (library === "" ? [] : inboxList({ ...state, projects, fileGroups: groups }, library, now).awake).map((path) => ({ path, title: fileTitle(path) })),
    next,
    projects: projects.map((p) => ({ id: p.id, name: p.name, folders: groups.filter((g) => g.projectId === p.id).map(folderOf) })),
    rootFolders: groups.filter((g) => typeof g.projectId !== "string" || !projectIds.has(g.projectId)).map(folderOf),
  };
}
