// Creating and deleting Projects and Folders, archiving an empty Folder and
// reconnecting a disconnected one. Each is one native transaction run by the
// shared runner; a new Folder without a first document is applied in place,
// the others reload the page.
import { resolveActiveSelection } from "../../model/appState/boards";
import type { BoardRecord, ProjectRecord } from "../../model/appState";
import {
  bareName, checkRuntimeLayout, createFolderInLayout, createProjectInLayout, folderNameFor, folderSeparatorOf, PROJECT_COLORS,
  parseMarkerScan, removeLinksUnder, type MarkerScan, type ScannedEntry,
} from "../../model/projectLayout";
import { physicalOwner } from "../../model/projectLayout/reconcile/markers";
import { isSameOrUnder, joinPath, parentPath } from "../../platform/paths";
import { foldersOf, isOrganized, projectsOf } from "./layoutRecords";
import { FOLDER_NAME_TAKEN, FOLDER_NAME_UNUSABLE, PROJECT_NAME_EMPTY, PROJECT_NAME_TAKEN } from "./names";
import type { LayoutClient, LayoutOperation, LayoutRunner, Prepared } from "./runner";
import { platformWords } from "../../platform/platformWords";

type Rec = Record<string, unknown>;
const isRec = (value: unknown): value is Rec => typeof value === "object" && value !== null && !Array.isArray(value);
const list = (value: unknown): Rec[] => (Array.isArray(value) ? value.filter(isRec) : []);
const strings = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : []);

export interface LifecycleDeps {
  runner: LayoutRunner;
  client: LayoutClient;
  state(): Rec;
  library(): string | null;
  newId(): string;
  now(): Date;
  /** Puts a committed new Folder's state into the page without a reload, with its folder in the tree. */
  applyCreatedFolder(nextState: Rec, envelope: unknown, folderPath: string): void;
}

export const FOLDER_NAME_TAKEN_ON_DISK = "A folder with that name already exists. Choose a different folder name.";
export const ONLY_EMPTY_FOLDER = "Only an empty Folder can be archived.";
export const FOLDER_NOT_EMPTY_ON_DISK = `This Folder's folder on disk still holds other items. Remove them in the ${platformWords.fileManager} (Show in ${platformWords.fileManager}), then archive it.`;
export const PROJECT_NOT_EMPTY = "Move every Folder and remove every link before deleting this Project.";
export const SHORTCUTS_INTO_PROJECT = "Remove shortcuts into this Project folder before deleting it.";
const GROUP_MARKER = ".velmar-group.json";

const tokenOf = (entries: readonly ScannedEntry[], id: string, what: string): string => {
  const token = entries.find((entry) => entry.id === id)?.entryToken;
  if (!token) throw new Error(`${what} could not be verified.`);
  return token;
};

/** Where a new Folder goes: inside the one selected Project that has a folder, else the root linked to the selected Projects. */
export function newFolderPlace(record: Rec, selected: readonly string[]): { projectId: string | null; linked: string[] } {
  const projects = projectsOf(record).filter((p) => selected.includes(p.id));
  if (projects.length === 1 && projects[0]!.folderPath !== "") return { projectId: projects[0]!.id, linked: [] };
  return { projectId: null, linked: projects.map((p) => p.id) };
}

export class LifecycleOperations {
  constructor(private readonly deps: LifecycleDeps) {}

  /** A new Project in its own folder at the library root; it becomes the only active Project. `say` tells refusals where they were asked. */
  async createProject(requested: string, say?: (text: string) => void): Promise<boolean> {
    const { deps } = this;
    const library = deps.library();
    const name = bareName(requested, "project");
    const folderName = folderNameFor(name, "project", folderSeparatorOf(deps.state().layoutFolderSeparator));
    const folderPath = library ? joinPath(library, folderName) : "";
    const projectId = `project-${deps.newId()}`;
    const onDisk = library !== null && name !== "" && (await deps.client.pathExists(folderPath)) === true;
    const op: LayoutOperation = {
      label: "creating the Project",
      sayRefusal: say,
      repairText: "Project folders need repair before a Project can be created.",
      missingText: "Project folders need repair before a Project can be created.",
      publishingText: "Wait for the current publishing action before creating a Project.",
      refuse: () => {
        if (!library) return "Choose the Velmar folder before creating a Project.";
        if (name === "") return PROJECT_NAME_EMPTY;
        if (name.startsWith(".") || name.includes("/")) return "That name can't be used for a Project folder.";
        if (projectsOf(deps.state()).some((p) => p.name.toLocaleLowerCase() === name.toLocaleLowerCase())) return PROJECT_NAME_TAKEN;
        if (onDisk) return "A Project folder with that name already exists.";
        return null;
      },
      markers: () => [],
      remaps: () => [],
      change: (record) => createProjectInLayout(record, { projectId, name, createdAt: deps.now().toISOString(), folderPath }),
      send: (prepared) =>
        deps.client.createProjectDirectoryV2({
          rootPath: library!,
          projectId,
          folderName,
          expectedRootEntryToken: prepared.scan.rootEntryToken,
          expectedAppStateRevision: prepared.expectedAppStateRevision,
          appStateText: prepared.appStateText,
        }),
    };
    return deps.runner.run(op);
  }

  /** Removes an empty Project's folder; its boards are kept as recovery boards. */
  deleteProject(projectId: string, say?: (text: string) => void): Promise<boolean> {
    const { deps } = this;
    const record = deps.state();
    const project = list(record.projects).find((p) => p.id === projectId);
    const folderPath = typeof project?.folderPath === "string" ? project.folderPath : "";
    const library = deps.library() ?? "";
    const op: LayoutOperation = {
      label: "deleting the Project",
      sayRefusal: say,
      repairText: "Project folders need repair before a Project can be deleted.",
      missingText: "Couldn't verify this Project folder. Repair its marker before deleting it.",
      publishingText: "Wait for the current publishing action before deleting this Project.",
      refuse: () => {
        if (!project) return "The saved Project layout is missing.";
        if (folderPath === "") return "Organize Projects before deleting this Project folder.";
        const links = isRec(project.links) ? project.links : project;
        const linkCount = strings(links.groupIds).length + strings(links.folderPaths).length + strings(links.filePaths).length;
        if (linkCount > 0 || foldersOf(record).some((f) => f.projectId === projectId)) return PROJECT_NOT_EMPTY;
        const others = list(record.projects).filter((p) => p.id !== projectId);
        const into = others.some((p) => {
          const l = isRec(p.links) ? p.links : p;
          return [...strings(l.folderPaths), ...strings(l.filePaths)].some((path) => isSameOrUnder(path, folderPath));
        });
        return into ? SHORTCUTS_INTO_PROJECT : null;
      },
      markers: () => [{ kind: "Project", id: projectId, savedPath: folderPath }],
      remaps: () => [],
      change: (next) => {
        const { projects } = checkRuntimeLayout(next);
        const kept = projects.filter((p) => p.id !== projectId) as ProjectRecord[];
        // Its boards stay, as recovery boards nobody's default.
        const boards = (list(next.boards) as BoardRecord[]).map((b) => (b.projectId === projectId ? { ...b, role: "recovery" as const } : b));
        const active = strings(next.activeProjectIds).filter((id) => id !== projectId);
        const selection = resolveActiveSelection(kept, boards, active, typeof next.activeBoardId === "string" ? next.activeBoardId : undefined);
        return { ...next, projects: kept, boards, activeProjectIds: selection.activeProjectIds, activeBoardId: selection.activeBoardId };
      },
      send: (prepared) =>
        deps.client.deleteProjectDirectoryV2({
          rootPath: library,
          projectId,
          expectedRootEntryToken: prepared.scan.rootEntryToken,
          expectedEntryToken: tokenOf(prepared.scan.projects, projectId, "The Project folder"),
          expectedAppStateRevision: prepared.expectedAppStateRevision,
          appStateText: prepared.appStateText,
        }),
    };
    return deps.runner.run(op);
  }

  /**
   * A new, empty Folder; applied in place. `selected` are the Projects it
   * belongs to (the active ones when created from the sidebar).
   */
  async createFolder(requested: string, selected: readonly string[]): Promise<{ created: boolean; groupId: string; folderPath: string }> {
    const { deps } = this;
    const record = deps.state();
    const library = deps.library();
    const name = bareName(requested, "group");
    const folderName = folderNameFor(name, "group", folderSeparatorOf(record.layoutFolderSeparator));
    const place = newFolderPlace(record, selected);
    const project = place.projectId ? projectsOf(record).find((p) => p.id === place.projectId) : undefined;
    const parent = project ? project.folderPath : (library ?? "");
    const folderPath = parent ? joinPath(parent, folderName) : "";
    const groupId = `group-${deps.newId()}`;
    const usable = name !== "" && !name.startsWith(".") && !name.includes("/");
    const onDisk = usable && folderPath !== "" && (await deps.client.pathExists(folderPath)) === true;
    const color = PROJECT_COLORS[foldersOf(record).length % PROJECT_COLORS.length];
    const op: LayoutOperation = {
      label: "creating the Folder",
      repairText: "Project folders need repair before a Folder can be created.",
      missingText: "The selected Project folder could not be verified.",
      publishingText: "Wait for the current publishing action before creating this Folder.",
      refuse: () => {
        if (!library || parent === "") return "Couldn't resolve the Project folder for this Folder.";
        if (!usable) return FOLDER_NAME_UNUSABLE;
        const folders = [...foldersOf(record), ...list(isRec(record.projectLayout) ? record.projectLayout.disconnectedGroups : [])];
        if (folders.some((f) => String(f.name).toLocaleLowerCase() === name.toLocaleLowerCase())) return FOLDER_NAME_TAKEN;
        if (onDisk) return FOLDER_NAME_TAKEN_ON_DISK;
        return null;
      },
      markers: () => (project ? [{ kind: "Project", id: project.id, savedPath: project.folderPath }] : []),
      remaps: () => [],
      change: (next) =>
        createFolderInLayout(next, { groupId, name, createdAt: deps.now(), folderPath, projectId: place.projectId, linkedProjectIds: place.linked, color }),
      send: (prepared) =>
        deps.client.createGroupDirectoryV2({
          rootPath: library!,
          groupId,
          folderName,
          projectId: place.projectId,
          expectedRootEntryToken: prepared.scan.rootEntryToken,
          expectedParentPath: parent,
          expectedParentEntryToken: project ? tokenOf(prepared.scan.projects, project.id, "The selected Project folder") : prepared.scan.rootEntryToken,
          expectedAppStateRevision: prepared.expectedAppStateRevision,
          appStateText: prepared.appStateText,
        }),
      applyInPlace: async (_result, prepared) => {
        if (!isRec(prepared.nextState.projectLayout)) throw new Error("The committed Project layout is missing.");
        return () => deps.applyCreatedFolder(prepared.nextState, prepared.envelope, folderPath);
      },
    };
    return { created: await deps.runner.run(op), groupId, folderPath };
  }

  /** Removes an empty Folder and its folder; its boards are archived. */
  async archiveFolder(folderId: string): Promise<boolean> {
    const { deps } = this;
    const record = deps.state();
    const folder = foldersOf(record).find((f) => f.id === folderId);
    const library = deps.library() ?? "";
    const organized = isOrganized(record) && folder !== undefined && folder.folderPath !== "";
    const strays = organized && folder!.filePaths.length === 0 ? await this.#strayEntries(folder!.folderPath) : 0;
    const op: LayoutOperation = {
      label: "archiving the Folder",
      repairText: "Project folders need repair before a Folder can be archived.",
      missingText: "This Folder marker needs repair before it can be archived.",
      publishingText: "Wait for the current publishing action before archiving this Folder.",
      refuse: () => {
        if (!organized) return "Organize Projects before archiving a Folder.";
        if (folder!.filePaths.length > 0) return ONLY_EMPTY_FOLDER;
        if (strays > 0) return FOLDER_NOT_EMPTY_ON_DISK;
        return null;
      },
      markers: () => [{ kind: "Folder", id: folderId, savedPath: folder!.folderPath }],
      remaps: () => [],
      change: (next) => {
        const { projects } = checkRuntimeLayout(next);
        const archivedAt = deps.now().toISOString();
        const drop = (ids: string[]) => ids.filter((id) => id !== folderId);
        const withoutFolder = projects.map((p) => {
          const links = { ...p.links!, groupIds: drop(p.links!.groupIds) };
          return { ...p, groupIds: links.groupIds, links };
        });
        return {
          ...next,
          fileGroups: list(next.fileGroups).filter((f) => f.id !== folderId),
          // The folder is deleted with the Folder: links to it, or to anything once under it, would point nowhere.
          projects: removeLinksUnder(withoutFolder, folder!.folderPath),
          boards: (list(next.boards) as BoardRecord[]).map((b) => (b.groupId === folderId && b.role !== "recovery" && b.archivedAt === undefined ? { ...b, archivedAt } : b)),
          expandedGroups: strings(next.expandedGroups).filter((id) => id !== folderId),
        };
      },
      send: (prepared) =>
        deps.client.deleteGroupDirectoryV2({
          rootPath: library,
          groupId: folderId,
          expectedRootEntryToken: prepared.scan.rootEntryToken,
          expectedEntryToken: tokenOf(prepared.scan.groups, folderId, "The Folder"),
          expectedAppStateRevision: prepared.expectedAppStateRevision,
          appStateText: prepared.appStateText,
        }),
    };
    return deps.runner.run(op);
  }

  /** Brings a disconnected Folder back, at its marker's folder and in that folder's Project. */
  reconnectFolder(folderId: string): Promise<boolean> {
    const { deps } = this;
    const record = deps.state();
    const layout = isRec(record.projectLayout) ? record.projectLayout : null;
    const saved = list(layout?.disconnectedGroups).find((f) => f.id === folderId);
    const library = deps.library() ?? "";
    const fail = (text: string): never => {
      throw new Error(text);
    };
    /** The Folder's one marker and the Project whose folder holds it (null at the root). */
    const located = (scan: MarkerScan) => {
      const found = scan.groups.filter((g) => g.id === folderId);
      if (found.length !== 1) fail("Couldn't verify this disconnected Folder. Its marker needs repair first.");
      const entry = found[0]!;
      const owners = new Map(scan.projects.map((p) => [p.id, p]));
      const owner = physicalOwner(entry.folderPath, library, owners);
      if (owner === null && parentPath(entry.folderPath) !== library) {
        const known = projectsOf(record).some((p) => p.folderPath === parentPath(entry.folderPath));
        fail(known ? "This Folder is inside an unverified Project and needs repair first." : "This Folder is inside an unknown Project and needs repair first.");
      }
      return { entry, owner };
    };
    const op: LayoutOperation = {
      label: "reconnecting the Folder",
      repairText: "Project folders need repair before this Folder can be reconnected.",
      missingText: "Couldn't verify this disconnected Folder. Its marker needs repair first.",
      publishingText: "Wait for the current publishing action before reconnecting this Folder.",
      refuse: () => {
        if (!layout || layout.migrationStatus !== "organized") return "Organize Projects before reconnecting a Folder.";
        if (!saved) return "The saved disconnected Folder is missing.";
        return null;
      },
      markers: () => [],
      remaps: (scan) => {
        const { entry } = located(scan);
        return typeof saved!.folderPath === "string" && saved!.folderPath !== "" ? [{ fromPath: saved!.folderPath, toPath: entry.folderPath }] : [];
      },
      change: (next, scan) => {
        const { entry, owner } = located(scan);
        const nextLayout = isRec(next.projectLayout) ? next.projectLayout : fail("The saved Project layout is missing.");
        const disconnected = list(nextLayout.disconnectedGroups);
        const folder = disconnected.find((f) => f.id === folderId) ?? fail("The saved disconnected Folder is missing.");
        const projects = list(next.projects);
        if (owner !== null && !projects.some((p) => p.id === owner)) fail("The reconnected Folder belongs to an unknown Project.");
        const reconnected = { ...folder, folderPath: entry.folderPath, projectId: owner };
        const withoutLink = projects.map((p) => {
          if (p.id !== owner) return p;
          const links = isRec(p.links) ? p.links : { groupIds: p.groupIds, folderPaths: p.folderPaths, filePaths: p.filePaths };
          const groupIds = strings(links.groupIds).filter((id) => id !== folderId);
          return { ...p, groupIds, links: { ...links, groupIds } };
        });
        return {
          ...next,
          projects: withoutLink,
          fileGroups: [...list(next.fileGroups), reconnected],
          expandedGroups: [...new Set([...strings(next.expandedGroups), folderId])],
          projectLayout: { ...nextLayout, disconnectedGroups: disconnected.filter((f) => f.id !== folderId) },
        };
      },
      beforeSend: async (prepared: Prepared) => {
        // The marker is read once more just before the commit: a Folder moved meanwhile is not guessed at.
        const again = parseMarkerScan(await deps.client.scanProjectLayoutMarkers(library)) ?? { projects: [], groups: [] };
        const before = located(prepared.scan);
        const now = again.groups.filter((g) => g.id === folderId);
        if (now.length !== 1 || now[0]!.folderPath !== before.entry.folderPath || now[0]!.entryToken !== before.entry.entryToken) {
          fail("This Folder changed while it was being reconnected. Restart Velmar to verify it.");
        }
        if (before.owner !== null) {
          const was = prepared.scan.projects.find((p) => p.id === before.owner);
          const is = again.projects.find((p) => p.id === before.owner);
          if (!was || !is || is.folderPath !== was.folderPath || is.entryToken !== was.entryToken) {
            fail("This Folder's Project folder could not be verified before reconnecting it.");
          }
        }
      },
      send: (prepared) =>
        deps.client.adoptProjectLayoutPathsV1({
          rootPath: library,
          expectedRootEntryToken: prepared.scan.rootEntryToken,
          documentWrites: prepared.documentWrites,
          expectedAppStateRevision: prepared.expectedAppStateRevision,
          appStateText: prepared.appStateText,
        }),
    };
    return deps.runner.run(op);
  }

  /** How many entries besides its marker the Folder's folder holds. */
  async #strayEntries(folderPath: string): Promise<number> {
    const listing = await this.deps.client.readDirectory(folderPath, { includeHidden: true });
    return (listing.children ?? []).filter((child) => child.name !== GROUP_MARKER).length;
  }
}
