// The everyday file operations of the menus, lists and drops, carried out on
// the frame's documents and saved state, with their undo handlers and the
// frame actions other views call.
import type { MenuActions } from "../../views/contextMenus";
import { createStateCell, createUniqueDocument, placeNewDocument, type StateCell } from "../../stores/activation";
import { relocateDocument } from "../../stores/sidebar/moveDocument";
import type { FileTreeNode } from "../../model/appState";
import type { Group, Project } from "../../model/projectLayout";
import { trayPaths, type Tray } from "../../model/trays";
import type { FrameController } from "../frameController";
import type { FrameData } from "../applyLoadedState";
import { withTrayFolder } from "../planner/trayFiles";
import { DocumentArchive } from "./archive";
import { takeFolderStarter } from "../../views/outline";
import { askPendingStarter, offerToProject, connectFile, foldersAdded } from "./connect";
import { GrantCheck } from "./grantCheck";
import { FolderPrompts } from "./folderPrompt";
import { setDone } from "./done";
import { duplicateDocument, duplicatePost, type ShownPost } from "./duplicate";
import { createFolderDocument } from "./folderDocument";
import { addToInbox, removeFromInbox, type InboxDeps } from "./inbox";
import { openOverview } from "./overview";
import { createPlainFolder } from "./newFolder";
import { toggleProjectLink } from "./projectLinks";
import { droppedOrder, invertGroupMove, moveToTray, reorderTray, undoGroupMove, type TrayDeps } from "./trays";

const newId = () => crypto.randomUUID();
const log = (message: string, error: unknown) => console.error(message, error);

export interface FrameFileOperations {
  archive: DocumentArchive;
  moveToTray(paths: readonly string[], tray: Tray): Promise<number>;
  reorderTray(tray: Tray, order: readonly string[]): void;
  /** A drop on a tray: documents already in it take the place; others go to the Inbox as links, or into the Backlog. */
  dropInTray(paths: readonly string[], tray: Tray, index: number): Promise<void>;
  setDone(paths: readonly string[], done: boolean): Promise<void>;
  openOverview(projectId: string): Promise<string | null>;
  connectFile(): Promise<string | null>;
  /** Folders just added to the tree: linked to the chosen Projects, selected, their grants checked. */
  foldersAdded(paths: readonly string[]): Promise<void>;
  /** Checks the saved grants and saves the state once they all hold. */
  verifyGrants(): Promise<boolean>;
  /** While a grant check fails, saving the app state waits for the next one that passes. */
  grants: GrantCheck;
  /** The questions asked of connected folders without a document. */
  folderPrompts: FolderPrompts;
  /** Once the state is loaded: asks a Folder added before the reload for its first document. */
  askPendingFolderStarter(): void;
  /** A single folder chosen for a Project: moved into it ("adopted"), connected where it is ("connect"), or cancelled. */
  offerToAdopt(folderPath: string): Promise<"adopted" | "connect" | null>;
  /** The folder whose New Folder dialog is open. */
  newFolderIn: StateCell<string | null>;
  /** Makes the folder the dialog named; whether it was made. */
  createFolder(name: string): Promise<boolean>;
}

function library(frame: FrameController): string | null {
  const home = frame.settings.get().homeFolder;
  return typeof home === "string" && home !== "" ? home : null;
}

/** Moves a document the way every operation here does: chat drafts and edits saved first, marked as the frame's own, followed everywhere. */
function relocator(frame: FrameController) {
  return async (from: string, to: string) => {
    await frame.saveChatDrafts();
    await frame.documents.saveCurrentFileSilent();
    return relocateDocument(
      {
        documents: frame.documents,
        store: frame.store,
        settings: () => frame.settings.get(),
        updateSettings: (patch) => frame.updateSettings(patch),
        noteOwnMove: (a, b) => frame.external.ownMoves.note(a, b),
        hasResourceFolder: (path) => frame.layout.operations.hasResourceFolder(path),
      },
      from,
      to,
      () => frame.client.moveEntry(from, to),
    );
  };
}

function inboxDeps(frame: FrameController): InboxDeps {
  return {
    settings: () => frame.settings.get(),
    updateSettings: (patch) => frame.updateSettings(patch),
    record: (entry, message) => frame.history.record(entry, message),
    moveToFolder: (path, folder) => frame.sidebar.moveToFolder(path, folder),
    newId,
    now: () => Date.now(),
  };
}

/** Builds the operations, plugs in their undo handlers and binds the frame actions. */
export function createFileOperations(frame: FrameController): FrameFileOperations {
  const relocate = relocator(frame);
  const showErrorToast = (text: string) => frame.showErrorToast(text);
  const settings = () => frame.settings.get();
  const updateSettings = (patch: Record<string, unknown>) => frame.updateSettings(patch);
  const pathExists = async (path: string) => (await frame.client.pathExists(path)) === true;
  const createDirectory = (path: string) => frame.client.createDirectory(path);
  // A folder chosen while the saved state is still loading is placed once the Projects are known.
  const whenReady = () =>
    new Promise<void>((resolve) => {
      if (frame.status.get().ready) return resolve();
      const stop = frame.status.subscribe(() => {
        if (!frame.status.get().ready) return;
        stop();
        resolve();
      });
    });
  const fileManagerProject = () => {
    const filter = (settings().fileManagerFilters as { projectId?: unknown } | undefined)?.projectId;
    return frame.view.get().fileManagerOpen && typeof filter === "string" ? filter : null;
  };
  // The selected Projects: the File Manager's Project, else those selected in the Projects picker.
  const selectedProjects = () => {
    const filter = fileManagerProject();
    if (filter !== null) return [filter];
    const active = settings().activeProjectIds;
    return Array.isArray(active) ? active.filter((id): id is string => typeof id === "string") : [];
  };
  // Where folders are added: the File Manager's Project, else the Projects of the sidebar's current tab.
  const addingProjects = () => {
    const filter = fileManagerProject();
    return filter !== null ? [filter] : [...frame.sidebar.currentTab().projectIds];
  };
  const newFolderIn = createStateCell<string | null>(null);
  const grants = new GrantCheck({
    settings,
    authorizationStatus: (path, role) => frame.client.authorizationStatus(path, role),
    save: (force) => frame.saveAppState(force),
    showErrorToast,
    log,
  });
  frame.settings.subscribe(() => grants.placesChanged());
  const check = () => grants.verify();

  const folderPrompts = new FolderPrompts({
    createUnique: async (folder, name) => {
      const created = await createUniqueDocument(frame.documents, showErrorToast, folder, name);
      if (created === null) return null;
      updateSettings(placeNewDocument(settings(), { surface: "files", folder, fromShortcut: false }, created.path, library(frame)) as FrameData);
      if (created.current) frame.setMode("editor");
      return created;
    },
    readDirectory: (path) => frame.client.readDirectory(path),
    authorizationStatus: (path, role) => frame.client.authorizationStatus(path, role),
    changeMetadata: (path, change) => frame.documents.updateDocumentMetadataAndFlush(path, change),
    recordUndo: (entry, message) => frame.history.record(entry, message),
    recording: (work) => frame.history.recording(work),
    newId,
    now: () => new Date(),
    showErrorToast,
    log,
  });

  const archive = new DocumentArchive({
    library: () => library(frame), settings, updateSettings, pathExists, createDirectory, relocate,
    flush: async (path) => {
      const id = frame.store.findIdByPath(path);
      if (id !== undefined) await frame.store.flush(id);
    },
    record: (entry, message) => frame.history.record(entry, message),
    recording: (work) => frame.history.recording(work),
    newId,
    now: () => new Date(),
    showErrorToast,
    log,
    pathOperations: frame.pathOperations,
  });
  const trays: TrayDeps = {
    library: () => library(frame), settings, updateSettings, pathExists, createDirectory, relocate,
    showTrayFolder: (folder, tray) => {
      const home = library(frame);
      const tree = Array.isArray(settings().fileTree) ? (settings().fileTree as FileTreeNode[]) : [];
      if (home !== null) updateSettings({ fileTree: withTrayFolder(tree, home, folder, tray) });
    },
    record: (entry, message) => frame.history.record(entry, message),
    newId,
    showErrorToast,
    log,
  };

  // A document with a Resources folder was archived by a layout transaction, and goes back by one.
  frame.history.handle("fileArchive", (entry) =>
    entry.snapshot === null ? frame.layout.operations.restoreDocument(entry.archivedPath, entry.originalPath, entry.transactionRoot) : archive.restore(entry),
  );
  frame.history.handle("groupMove", (entry) => undoGroupMove(trays, entry));
  frame.history.provide({ invertGroupMove: (entry) => invertGroupMove(settings(), entry, newId()) });

  // Each of these records its entry once its moves and saves are done.
  const trayMove = (paths: readonly string[], tray: Tray) => frame.history.recording(() => moveToTray(trays, paths, tray));
  const operations: FrameFileOperations = {
    archive,
    moveToTray: trayMove,
    reorderTray: (tray, order) => reorderTray(trays, tray, order),
    dropInTray: async (paths, tray, index) => {
      const home = library(frame) ?? "";
      const shown = trayPaths(settings(), home, tray, Date.now());
      const order = droppedOrder(shown, paths, index);
      if (order !== null) reorderTray(trays, tray, order);
      else if (tray === "Inbox") addToInbox(inboxDeps(frame), paths);
      else await trayMove(paths, tray);
    },
    setDone: (paths, done) =>
      frame.history.recording(() =>
        setDone(
          {
            changeMetadata: (path, change) => frame.documents.updateDocumentMetadataAndFlush(path, change),
            record: (entry, message) => frame.history.record(entry, message),
            newId,
            now: () => new Date(),
            routeError: (error, path) => frame.documents.routeDocumentError(error, path, "open"),
            log,
          },
          paths,
          done,
        ),
      ),
    openOverview: (projectId) =>
      openOverview(
        {
          settings, updateSettings, pathExists,
          createUnique: (folder, name) => createUniqueDocument(frame.documents, showErrorToast, folder, name),
          placeInTree: (path) => updateSettings(placeNewDocument(settings(), { surface: "files", folder: path.slice(0, path.lastIndexOf("/")), fromShortcut: false }, path, library(frame)) as FrameData),
          activate: async (path) => {
            const result = await frame.documents.requestDocumentActivation({ path, source: "group" });
            if (result.status === "activated") frame.setMode("editor");
          },
          showErrorToast,
          log,
        },
        projectId,
      ),
    connectFile: () =>
      connectFile({
        settings, updateSettings,
        pickSingleFileGrant: () => frame.client.pickSingleFileGrant(),
        select: (path) => frame.sidebar.selection.update(() => ({ selected: new Set([path]), anchor: path })),
        loadData: async (path) => void (await frame.documents.loadDocumentDataBatch([path])),
        verifyGrants: async () => void (await check()),
        showErrorToast,
        log,
      }),
    foldersAdded: (paths) =>
      foldersAdded(
        {
          settings, updateSettings,
          selectedProjects: addingProjects,
          select: (paths) => frame.sidebar.selection.update(() => ({ selected: new Set(paths), anchor: paths[paths.length - 1] ?? null })),
          verifyGrants: check,
          askToName: (folders) => folderPrompts.askToName(folders),
        },
        paths,
      ),
    verifyGrants: check,
    grants,
    folderPrompts,
    offerToAdopt: (folderPath) =>
      offerToProject(
        {
          whenReady,
          settings,
          selectedProjects: addingProjects,
          askToAdopt: (path, name, project) => folderPrompts.askToAdopt(path, name, project),
          addFolderToProject: (path, projectId) => frame.layout.operations.addFolderToProject(path, projectId),
        },
        folderPath,
      ),
    askPendingFolderStarter: () => askPendingStarter(settings(), takeFolderStarter(), (folders) => folderPrompts.askToName(folders)),
    newFolderIn,
    createFolder: async (name) => {
      const parent = newFolderIn.get();
      if (parent === null) return false;
      const made = await createPlainFolder({ settings, updateSettings, pathExists, createDirectory, selectedProjects, showErrorToast, log }, parent, name);
      if (made) newFolderIn.update(() => null);
      return made;
    },
  };
  frame.registry.bind("moveFileToInbox", (path: string, tray: Tray = "Inbox") => operations.moveToTray([path], tray));
  frame.registry.bind("moveFilesToInbox", (paths: string[], tray: Tray = "Inbox") => operations.moveToTray(paths, tray));
  frame.registry.bind("reorderInbox", (order: string[], tray: Tray = "Inbox") => operations.reorderTray(tray, order));
  frame.registry.bind("addToInbox", (paths: string[]) => addToInbox(inboxDeps(frame), paths));
  return operations;
}

/** Saves the open document and writes out every pending edit of `path`, so its copy reads what the user sees. */
async function saveAndFlush(frame: FrameController, path: string): Promise<void> {
  await frame.documents.saveCurrentFileSilent();
  const id = frame.store.findIdByPath(path);
  if (id !== undefined) await frame.store.flush(id);
  await frame.queue.flushPath(path);
}

/** "Duplicate as new post" of the Socials composer: the copy lands beside the post under the name chosen. */
export function socialsPostDuplicate(frame: FrameController): (shown: ShownPost | null, fileName: string) => Promise<string> {
  return (shown, fileName) =>
    duplicatePost(
      {
        folderExists: async (folder) => (await frame.client.pathExists(folder)) === true,
        saveAndFlush: (source) => saveAndFlush(frame, source),
        readText: async (source) => (await frame.client.readTextSnapshot(source)).text,
        settings: () => frame.settings.get(),
        updateSettings: (patch) => frame.updateSettings(patch),
        createUnique: (folder, name, text, refuse) => createUniqueDocument(frame.documents, refuse, folder, name, text),
        newId,
      },
      shown,
      fileName,
    );
}

/** A new document of the Socials workspace, made, filed and opened in the Folder `folderId` under a unique name from `title`; fails with the reason. */
export function socialsScheduledFile(frame: FrameController): (folderId: string, title: string, text: string) => Promise<string> {
  return (folderId, title, text) =>
    createFolderDocument(
      {
        ensureFolderDirectory: (id) => frame.layout.ensureFolderDirectory(id),
        createUnique: (folder, name, content, refuse) => createUniqueDocument(frame.documents, refuse, folder, name, content),
        settings: () => frame.settings.get(),
        updateSettings: (patch) => frame.updateSettings(patch),
        library: () => library(frame),
      },
      folderId,
      title,
      text,
    );
}

export function fileOperationMenuActions(
  frame: FrameController,
): Pick<MenuActions, "duplicate" | "addToInbox" | "removeFromInbox" | "archive" | "setDone" | "openOverview" | "toggleProjectLink" | "newFolder"> {
  const showErrorToast = (text: string) => frame.showErrorToast(text);
  const inbox = inboxDeps(frame);
  return {
    addToInbox: async (paths) => addToInbox(inbox, paths),
    removeFromInbox: (paths) => frame.history.recording(() => removeFromInbox(inbox, paths)),
    archive: async (paths) => {
      for (const path of paths) if (!(await frame.files.archive.archive(path))) return;
    },
    setDone: (paths, done) => frame.files.setDone(paths, done),
    openOverview: async (projectId) => void (await frame.files.openOverview(projectId)),
    newFolder: async (parent) => frame.files.newFolderIn.update(() => parent),
    // Not undoable: the ordinary save keeps it.
    toggleProjectLink: async (projectId, target) => {
      const settings = frame.settings.get();
      const list = <T,>(value: unknown) => (Array.isArray(value) ? (value as T[]) : []);
      frame.updateSettings({ projects: toggleProjectLink(list<Project>(settings.projects), list<Group>(settings.fileGroups), projectId, target) });
    },
    duplicate: async (path, folderId) => {
      await duplicateDocument(
        {
          saveAndFlush: (source) => saveAndFlush(frame, source),
          readText: async (source) => (await frame.client.readTextSnapshot(source)).text,
          settings: () => frame.settings.get(),
          updateSettings: (patch) => frame.updateSettings(patch),
          createUnique: (folder, name, text) => createUniqueDocument(frame.documents, showErrorToast, folder, name, text),
          copyConversations: (source, copy) => frame.client.duplicateConversationCompanion(source, copy),
          startRename: (copy) => frame.sidebar.startRename(copy),
          newId,
          showErrorToast,
        },
        path,
        folderId,
      );
    },
  };
}
