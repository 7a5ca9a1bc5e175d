// The library layout operations this page offers from the sidebar: renaming
// a Project, moving a Folder between Projects and the root, adding a plain
// folder to a Project as a Folder, and archiving or restoring a document
// that has a Resources folder. Each is one native transaction run by the
// shared runner; this file holds each one's checks, state change and texts.
import { bareName, folderNameFor, folderSeparatorOf } from "../../model/projectLayout";
import type { PathRemap } from "../../model/projectLayout";
import type { FileTreeNode } from "../../model/appState/types";
import { basename, isSameOrUnder, joinPath, parentPath, remapUnder } from "../../platform/paths";
import { changeEntry, dropFolderLinks, foldersOf, isOrganized, linkFolder, projectsOf } from "./layoutRecords";
import type { LayoutClient, LayoutOperation, LayoutRunner, Prepared } from "./runner";
import { archivedName } from "./archivedName";
import { hasMarkdownFile, rememberFolderStarter } from "../../views/outline/folderStarter";
import { FOLDER_NAME_TAKEN, FOLDER_NAME_UNUSABLE, FOLDER_TAKEN_ON_DISK, PROJECT_FOLDER_TAKEN, PROJECT_NAME_EMPTY, PROJECT_NAME_TAKEN } from "./names";
import type { LayoutRename } from "../../stores/history";
import { platformWords } from "../../platform/platformWords";

type Rec = Record<string, unknown>;

export interface LayoutOperationsDeps {
  runner: LayoutRunner;
  client: LayoutClient;
  /** The frame's state as it is now. */
  state(): Rec;
  library(): string | null;
  newId(): string;
  now(): Date;
  /** Follows a committed in-place move: open documents, lists and the tree; `rewritten` documents, at their new paths, are read again. */
  followInPlace(remaps: PathRemap[], envelope: unknown, rewritten: readonly string[]): Promise<() => void>;
  /** Whether a rename, move, lock change or archive holds one of these paths, a folder above one or a path below one. */
  pathBusy(paths: readonly string[]): boolean;
  recordArchive(entry: { originalPath: string; archivedPath: string; transactionRoot: string }): void;
  /** Runs work that records its entry at the end, so an undo pressed meanwhile waits for that entry. */
  recording<T>(work: () => Promise<T>): Promise<T>;
  /** Records a committed Project or Folder rename for Undo, before the page reloads. */
  recordRename(layout: LayoutRename, fromPath: string, toPath: string): void;
}

export { FOLDER_NAME_TAKEN, FOLDER_NAME_UNUSABLE, FOLDER_TAKEN_ON_DISK, PROJECT_FOLDER_TAKEN, PROJECT_NAME_EMPTY, PROJECT_NAME_TAKEN } from "./names";

const token = (entryToken: string | undefined, what: string): string => {
  if (!entryToken) throw new Error(`${what} could not be verified.`);
  return entryToken;
};

export const DESTINATION_UNVERIFIED = "The destination Project folder could not be verified.";
export const OWN_PROJECT_UNVERIFIED = "This Folder's Project folder could not be verified.";

export class LayoutOperations {
  constructor(private readonly deps: LayoutOperationsDeps) {}

  /**
   * Renames the Project and its folder; its default board takes the name
   * too. Recorded for Undo unless `recorded` is false (Undo and Redo themselves).
   */
  renameProject(projectId: string, requested: string, say?: (text: string) => void, recorded = true): Promise<boolean> {
    return this.deps.recording(() => this.#renameProject(projectId, requested, say, recorded));
  }

  async #renameProject(projectId: string, requested: string, say: ((text: string) => void) | undefined, recorded: boolean): Promise<boolean> {
    const { deps } = this;
    const projects = projectsOf(deps.state());
    const project = projects.find((p) => p.id === projectId);
    const name = requested.trim();
    const library = deps.library() ?? "";
    const folderName = folderNameFor(name, "project", folderSeparatorOf(deps.state().layoutFolderSeparator));
    const destination = joinPath(library, folderName);
    const taken = await this.#takenOnDisk(project?.folderPath, destination);
    const op: LayoutOperation = {
      label: "renaming the Project",
      sayRefusal: say,
      repairText: "Project folders need repair before this Project can be renamed.",
      missingText: "This Project marker needs repair before the folder can be renamed.",
      publishingText: "Wait for the current publishing action before renaming this Project.",
      refuse: () => {
        if (!project) return "The saved Project layout is missing.";
        if (!project.folderPath) return "Organize Projects before renaming this Project folder.";
        if (name === "") return PROJECT_NAME_EMPTY;
        if (projects.some((p) => p.id !== projectId && p.name.toLocaleLowerCase() === name.toLocaleLowerCase())) return PROJECT_NAME_TAKEN;
        if (taken) return PROJECT_FOLDER_TAKEN;
        return null;
      },
      markers: () => [{ kind: "Project", id: projectId, savedPath: project!.folderPath }],
      remaps: () => [{ fromPath: project!.folderPath, toPath: destination }],
      change: (record) => {
        const renamed = changeEntry(record, "projects", projectId, (p) => ({ ...p, name }));
        return project!.defaultBoardId ? changeEntry(renamed, "boards", project!.defaultBoardId, (b) => ({ ...b, name })) : renamed;
      },
      send: (prepared) =>
        deps.client.relocateProjectDirectoryV2({
          rootPath: library,
          projectId,
          expectedEntryToken: token(prepared.scan.projects.find((p) => p.id === projectId)?.entryToken, "The Project folder"),
          newFolderName: folderName,
          documentWrites: prepared.documentWrites,
          expectedAppStateRevision: prepared.expectedAppStateRevision,
          appStateText: prepared.appStateText,
        }),
      committed: () => {
        if (recorded && project!.name !== name) deps.recordRename({ kind: "project", id: projectId, fromName: project!.name, toName: name }, project!.folderPath, destination);
      },
    };
    return deps.runner.run(op);
  }

  /** Moves the Folder's folder into another Project's folder, or to the library root (null). */
  moveFolderToProject(folderId: string, projectId: string | null): Promise<boolean> {
    const { deps } = this;
    const record = deps.state();
    const folder = foldersOf(record).find((f) => f.id === folderId);
    const target = projectId === null ? null : projectsOf(record).find((p) => p.id === projectId);
    const library = deps.library() ?? "";
    const parent = target ? target.folderPath : library;
    const destination = folder ? joinPath(parent, basename(folder.folderPath)) : "";
    const op: LayoutOperation = {
      label: "moving the Folder",
      repairText: "Project folders need repair before this Folder can be moved.",
      missingText: "This Folder marker needs repair before the folder can be moved.",
      publishingText: "Wait for the current publishing action before moving this Folder.",
      refuse: () => {
        if (!isOrganized(record) || !folder?.folderPath) return "Organize Projects before moving a Folder between Project folders.";
        if (projectId !== null && !target?.folderPath) return "That Project folder is not ready yet. Organize Projects first.";
        return null;
      },
      markers: () => [
        { kind: "Folder", id: folderId, savedPath: folder!.folderPath },
        ...(target ? [{ kind: "Project" as const, id: target.id, savedPath: target.folderPath, missingText: DESTINATION_UNVERIFIED }] : []),
      ],
      remaps: () => [{ fromPath: folder!.folderPath, toPath: destination }],
      change: (next) => dropFolderLinks(changeEntry(next, "fileGroups", folderId, (f) => ({ ...f, projectId })), folderId, projectId),
      send: (prepared) => {
        const parentToken = target ? prepared.scan.projects.find((p) => p.id === target.id)?.entryToken : prepared.scan.rootEntryToken;
        return deps.client.relocateGroupDirectoryV2({
          rootPath: library,
          groupId: folderId,
          expectedEntryToken: token(prepared.scan.groups.find((g) => g.id === folderId)?.entryToken, "The Folder"),
          newFolderName: null,
          projectId,
          expectedParentPath: parent,
          expectedParentEntryToken: token(parentToken, "The destination Project folder"),
          documentWrites: prepared.documentWrites,
          expectedAppStateRevision: prepared.expectedAppStateRevision,
          appStateText: prepared.appStateText,
        });
      },
    };
    return deps.runner.run(op);
  }

  /** Renames the Folder and its folder where it is; recorded for Undo unless `recorded` is false. */
  renameFolder(folderId: string, requested: string, say?: (text: string) => void, recorded = true): Promise<boolean> {
    return this.deps.recording(() => this.#renameFolder(folderId, requested, say, recorded));
  }

  async #renameFolder(folderId: string, requested: string, say: ((text: string) => void) | undefined, recorded: boolean): Promise<boolean> {
    const { deps } = this;
    const record = deps.state();
    const folders = foldersOf(record);
    const folder = folders.find((f) => f.id === folderId);
    const name = bareName(requested, "group");
    const folderName = folderNameFor(name, "group", folderSeparatorOf(record.layoutFolderSeparator));
    const parent = folder ? parentPath(folder.folderPath) : "";
    const project = folder?.projectId ? projectsOf(record).find((p) => p.id === folder.projectId) : undefined;
    const library = deps.library() ?? "";
    const destination = joinPath(parent, folderName);
    const taken = await this.#takenOnDisk(folder?.folderPath, destination);
    const op: LayoutOperation = {
      label: "renaming the Folder",
      sayRefusal: say,
      repairText: "Project folders need repair before this Folder can be renamed.",
      missingText: "This Folder marker needs repair before the folder can be renamed.",
      publishingText: "Wait for the current publishing action before renaming this Folder.",
      refuse: () => {
        if (!folder || !isOrganized(record) || !folder.folderPath) return "Organize Projects before renaming this Folder.";
        if (name === "" || name.startsWith(".") || name.includes("/")) return FOLDER_NAME_UNUSABLE;
        if (folders.some((f) => f.id !== folderId && f.name.toLocaleLowerCase() === name.toLocaleLowerCase())) return FOLDER_NAME_TAKEN;
        if (taken) return FOLDER_TAKEN_ON_DISK;
        return null;
      },
      markers: () => [
        { kind: "Folder", id: folderId, savedPath: folder!.folderPath },
        ...(project ? [{ kind: "Project" as const, id: project.id, savedPath: project.folderPath, missingText: OWN_PROJECT_UNVERIFIED }] : []),
      ],
      remaps: () => [{ fromPath: folder!.folderPath, toPath: destination }],
      change: (next) => changeEntry(next, "fileGroups", folderId, (f) => ({ ...f, name })),
      send: (prepared) => {
        const parentToken = project ? prepared.scan.projects.find((p) => p.id === project.id)?.entryToken : prepared.scan.rootEntryToken;
        return deps.client.relocateGroupDirectoryV2({
          rootPath: library,
          groupId: folderId,
          expectedEntryToken: token(prepared.scan.groups.find((g) => g.id === folderId)?.entryToken, "The Folder"),
          newFolderName: folderName,
          projectId: folder!.projectId,
          expectedParentPath: parent,
          expectedParentEntryToken: token(parentToken, "This Folder's Project folder"),
          documentWrites: prepared.documentWrites,
          expectedAppStateRevision: prepared.expectedAppStateRevision,
          appStateText: prepared.appStateText,
        });
      },
      committed: () => {
        if (recorded && folder!.name !== name) deps.recordRename({ kind: "folder", id: folderId, fromName: folder!.name, toName: name }, folder!.folderPath, destination);
      },
    };
    return deps.runner.run(op);
  }

  /**
   * Undo (back to `fromName`) or Redo (again to `toName`) of a Project or
   * Folder rename. Only that rename: when the Project or Folder is gone or
   * has another name by now, or its old name is taken, it says so and
   * changes nothing.
   */
  renameAgain(rename: LayoutRename, direction: "undo" | "redo"): Promise<boolean> {
    const [expected, wanted] = direction === "undo" ? [rename.toName, rename.fromName] : [rename.fromName, rename.toName];
    const say = (text: string) => this.deps.runner.refuse(`Couldn't ${direction} the rename. ${text}`);
    const record = this.deps.state();
    const current = (rename.kind === "project" ? projectsOf(record) : foldersOf(record)).find((entry) => entry.id === rename.id);
    if (current?.name !== expected) {
      say(`The ${rename.kind === "project" ? "Project" : "Folder"} “${expected}” is gone or was renamed since.`);
      return Promise.resolve(false);
    }
    return rename.kind === "project" ? this.renameProject(rename.id, wanted, say, false) : this.renameFolder(rename.id, wanted, say, false);
  }

  /** Whether another entry already holds the renamed folder's place (a case-only change of its own name does not count). */
  async #takenOnDisk(current: string | undefined, destination: string): Promise<boolean> {
    if (!current || current.toLocaleLowerCase() === destination.toLocaleLowerCase()) return false;
    return (await this.deps.client.pathExists(destination).catch(() => false)) === true;
  }

  /** Moves the Folder's folder to the library root as a disconnected Folder; its Project keeps a link to it. */
  disconnectFolder(folderId: string): Promise<boolean> {
    const { deps } = this;
    const record = deps.state();
    const folder = foldersOf(record).find((f) => f.id === folderId);
    const library = deps.library() ?? "";
    const destination = folder ? joinPath(library, basename(folder.folderPath)) : "";
    const op: LayoutOperation = {
      label: "disconnecting the Folder",
      repairText: "Project folders need repair before this Folder can be disconnected.",
      missingText: "This Folder marker needs repair before it can be disconnected.",
      publishingText: "Wait for the current publishing action before disconnecting this Folder.",
      refuse: () => {
        if (!isOrganized(record) || !folder?.folderPath) return "Organize Projects before disconnecting a Folder.";
        return null;
      },
      markers: () => [{ kind: "Folder", id: folderId, savedPath: folder!.folderPath }],
      remaps: () => [{ fromPath: folder!.folderPath, toPath: destination }],
      change: (next) => {
        const layout = next.projectLayout as Rec | undefined;
        if (!layout) throw new Error("The saved Folder layout is missing.");
        const entry = (Array.isArray(next.fileGroups) ? next.fileGroups : []).find((f) => (f as Rec).id === folderId) as Rec | undefined;
        if (!entry) throw new Error("The saved Folder layout is missing.");
        const disconnected = Array.isArray(layout.disconnectedGroups) ? layout.disconnectedGroups : [];
        const kept = folder!.projectId ? linkFolder(next, folder!.projectId, folderId) : next;
        return {
          ...kept,
          fileGroups: (next.fileGroups as Rec[]).filter((f) => f.id !== folderId),
          projectLayout: { ...layout, disconnectedGroups: [...disconnected, { ...entry, projectId: null }] },
        };
      },
      send: (prepared) =>
        deps.client.relocateGroupDirectoryV2({
          rootPath: library,
          groupId: folderId,
          expectedEntryToken: token(prepared.scan.groups.find((g) => g.id === folderId)?.entryToken, "The Folder"),
          newFolderName: null,
          projectId: null,
          expectedParentPath: library,
          expectedParentEntryToken: prepared.scan.rootEntryToken,
          documentWrites: prepared.documentWrites,
          expectedAppStateRevision: prepared.expectedAppStateRevision,
          appStateText: prepared.appStateText,
        }),
    };
    return deps.runner.run(op);
  }

  /** Moves a plain folder into the Project's folder and makes it a Folder there. */
  async addFolderToProject(sourcePath: string, projectId: string): Promise<boolean> {
    const { deps } = this;
    const record = deps.state();
    const project = projectsOf(record).find((p) => p.id === projectId);
    const name = bareName(basename(sourcePath), "group");
    const folderName = folderNameFor(name, "group", folderSeparatorOf(record.layoutFolderSeparator));
    const destination = project ? joinPath(project.folderPath, folderName) : "";
    const library = deps.library() ?? "";
    const groupId = `group-${deps.newId()}`;
    const taken = destination !== "" && (await deps.client.pathExists(destination)) === true;
    // Locked documents count as Markdown files too: a folder of them needs no first document.
    const listed = await deps.client.readDirectory(sourcePath).catch(() => null);
    const empty = listed !== null && !hasMarkdownFile((listed.children ?? []) as FileTreeNode[], true);
    const op: LayoutOperation = {
      label: "adding the Folder",
      repairText: "Project folders need repair before a Folder can be added.",
      missingText: "The selected Project folder could not be verified.",
      publishingText: "Wait for the current publishing action before adding this Folder.",
      refuse: () => {
        if (!isOrganized(record)) return "Organize Projects before adding a folder to a Project.";
        if (name === "" || name.startsWith(".") || name.includes("/")) return FOLDER_NAME_UNUSABLE;
        if (!project?.folderPath || !isSameOrUnder(sourcePath, library) || sourcePath === library) return "Couldn't resolve the Project folder for this Folder.";
        if (foldersOf(record).some((f) => f.name.toLocaleLowerCase() === name.toLocaleLowerCase())) return `A Folder named “${name}” already exists.`;
        if (taken) return `“${name}” already exists in ${project.name}. Rename one of them first.`;
        return null;
      },
      markers: () => [{ kind: "Project", id: projectId, savedPath: project!.folderPath }],
      remaps: () => [{ fromPath: sourcePath, toPath: destination }],
      change: (next) => {
        const folders = Array.isArray(next.fileGroups) ? next.fileGroups : [];
        const expanded = Array.isArray(next.expandedGroups) ? next.expandedGroups : [];
        const folder = { id: groupId, name, createdAt: deps.now(), folderPath: destination, projectId, filePaths: [] };
        return { ...next, fileGroups: [...folders, folder], expandedGroups: [...expanded, groupId] };
      },
      send: (prepared) =>
        deps.client.adoptGroupDirectoryV2({
          rootPath: library,
          groupId,
          sourcePath,
          expectedSourceEntryToken: null,
          folderName,
          projectId,
          expectedRootEntryToken: prepared.scan.rootEntryToken,
          expectedParentPath: project!.folderPath,
          expectedParentEntryToken: token(prepared.scan.projects.find((p) => p.id === projectId)?.entryToken, "The selected Project folder"),
          documentWrites: prepared.documentWrites,
          expectedAppStateRevision: prepared.expectedAppStateRevision,
          appStateText: prepared.appStateText,
        }),
      committed: () => {
        // A Folder added without any Markdown document: the next load asks for its first document's name.
        if (empty) rememberFolderStarter(destination, name);
      },
    };
    return deps.runner.run(op);
  }

  /** Whether the document moves through the layout transaction: it has a managed Resources folder. */
  async hasResourceFolder(path: string): Promise<boolean> {
    return (await this.deps.client.managedResourceFolder(path)) != null;
  }

  /** Moves a document and its Resources folder into the library's Archived folder. */
  archiveDocument(path: string): Promise<boolean> {
    return this.deps.recording(() => this.#archiveDocument(path));
  }

  async #archiveDocument(path: string): Promise<boolean> {
    const library = this.deps.library();
    if (!library || !isSameOrUnder(path, library)) {
      this.deps.runner.refuse(
        `This document has a Resources folder outside the Velmar folder and the open folder, so it can't be archived here. Move the document and its Resources folder together in the ${platformWords.fileManager}.`,
      );
      return false;
    }
    const archive = joinPath(library, "Archived");
    if ((await this.deps.client.pathExists(archive)) !== true) await this.deps.client.createDirectory(archive);
    const taken = async (name: string) => (await this.deps.client.pathExists(joinPath(archive, name))) === true;
    const destination = joinPath(archive, await archivedName(basename(path), this.deps.now(), taken));
    const committed = await this.#moveDocument(path, destination, library, "archive");
    if (committed) this.deps.recordArchive({ originalPath: path, archivedPath: destination, transactionRoot: library });
    return committed;
  }

  /** Moves an archived document and its Resources folder back to where it was archived from. */
  async restoreDocument(archivedPath: string, originalPath: string, transactionRoot: string): Promise<boolean> {
    if (!isSameOrUnder(archivedPath, transactionRoot)) {
      this.deps.runner.refuse(
        `This archived document has a Resources folder, so it can only be restored inside the folder it was archived in. Move the document and its Resources folder together in the ${platformWords.fileManager}.`,
      );
      return false;
    }
    return this.#moveDocument(archivedPath, originalPath, transactionRoot, "unarchive");
  }

  async #moveDocument(source: string, destination: string, root: string, direction: "archive" | "unarchive"): Promise<boolean> {
    const { deps } = this;
    const archiving = direction === "archive";
    const action = archiving ? "archiving this document" : "restoring this document";
    const resources = (path: string) => path.replace(/\.[^./]*$/, "");
    const destinationParent = parentPath(destination);
    let sourceToken = "";
    let parentToken = "";
    const op: LayoutOperation = {
      label: archiving ? "archiving a document and its Resources" : "restoring an archived document and its Resources",
      repairText: "Project folders need repair before this document can move.",
      missingText: "Project folders need repair before this document can move.",
      publishingText: `Wait for the Socials update to finish before ${action}.`,
      transferText: (what) => `Wait for ${what} to finish before ${action}.`,
      unchangedText: "Velmar couldn't record this move in its saved state. Try again.",
      refuse: () => {
        if (destinationParent === "") return "The folder this document was archived from no longer exists.";
        const moved = [source, resources(source), destination, resources(destination)];
        return deps.pathBusy(moved) ? `Wait for the current file operation to finish before ${action}.` : null;
      },
      markers: () => [],
      remaps: () => [
        { fromPath: source, toPath: destination },
        { fromPath: resources(source), toPath: resources(destination) },
      ],
      change: (record) => record,
      // Read before the command, so that a document or folder gone meanwhile refuses with nothing sent.
      beforeSend: async () => {
        sourceToken = await this.#entryToken(source, "The document changed. Try again.");
        parentToken = await this.#entryToken(
          destinationParent,
          archiving ? "The Archived folder changed. Try again." : "The folder this document was archived from no longer exists.",
        );
      },
      send: (prepared: Prepared) =>
        deps.client.relocateFileWithAppStateV1({
          rootPath: root,
          sourcePath: source,
          destinationPath: destination,
          expectedRootEntryToken: prepared.scan.rootEntryToken,
          expectedEntryToken: sourceToken,
          expectedDestinationParentPath: destinationParent,
          expectedDestinationParentEntryToken: parentToken,
          expectedDestinationGroupId: null,
          expectedDestinationProjectId: null,
          documentWrites: prepared.documentWrites,
          expectedAppStateRevision: prepared.expectedAppStateRevision,
          appStateText: prepared.appStateText,
          archiveDirection: direction,
        }),
      applyInPlace: (_result, prepared, remaps) => {
        // Where each rewritten document lies now: the remaps moved some of them.
        const moved = (path: string) => remaps.reduce((at, remap) => remapUnder(at, remap.fromPath, remap.toPath), path);
        return deps.followInPlace(remaps, prepared.envelope, prepared.documentWrites.map((write) => moved(write.path)));
      },
    };
    return deps.runner.run(op);
  }

  /** The entry's current token, read from its folder's listing. */
  async #entryToken(path: string, changed: string): Promise<string> {
    await this.deps.client.readDirectory(parentPath(path), { includeHidden: true });
    const found = this.deps.client.entryTokens.get(path);
    if (!found) throw new Error(changed);
    return found;
  }
}
