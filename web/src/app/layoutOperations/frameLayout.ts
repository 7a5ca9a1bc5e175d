// The frame's one runner of layout operations and what it needs of the
// frame: the saved state, saving, repair, the reload, and following a move
// that is applied in place (open documents, pending saves, lists, tree).
import { createStateCell, type StateCell } from "../../stores/activation";
import { SAVE_DELAY_DATA_MS } from "../appStatePersistence";
import { newUndoId, renamedToast } from "../../stores/history";
import { remapAppState, remapOne, type PathRemap } from "../../model/projectLayout";
import { withoutLibraryRowsMovedInside } from "../../model/libraryTree";
import { remappedDocuments } from "../externalChanges/documentPaths";
import { foldersBesideLibrary, libraryReadAhead, refreshLibraryTree } from "../libraryTree";
import type { FrameController } from "../frameController";
import type { FileTreeNode } from "../../model/appState";
import { LayoutOperations } from "./operations";
import { LayoutRunner } from "./runner";
import { MarkerAdoption } from "./markerAdoption";
import { archivedToast } from "./archivedName";
import { dataWorkName } from "../dataWork/dataWorkState";
import { PublishingLeases } from "./publishingLeases";
import { LifecycleOperations, newFolderPlace } from "./lifecycleOperations";
import { DocumentMoves, type NameRequest } from "./documentMoves";
import { createAsker, type Asker } from "./asking";
import { isLibraryMarkdown } from "./documentPlacement";
import { projectsOf } from "./layoutRecords";
import { OrganizeProjects } from "./organizeProjects";
import { watchOrganizeOffer } from "./organizeOffer";
import { isSameOrUnder } from "../../platform/paths";
import { ensureFolderDirectory } from "./folderDirectory";
import type { FolderMode } from "./AddingDialogs";
import type { WeekdayName } from "../../model/appState";

export type Renaming = { kind: "project" | "folder"; id: string; name: string };
/** The New Folder dialog: the Projects the Folder is for, the parent's name, and the document that goes into it first. */
export type NewFolderRequest = { projectIds: string[]; parentName: string; firstDocuments: string[] };

export interface FrameLayout {
  operations: LayoutOperations;
  runner: LayoutRunner;
  leases: PublishingLeases;
  /** Set while an operation runs: the page shows the "Updating Project folders" overlay. */
  running: StateCell<boolean>;
  /** Set by the native file drop while it adds files to a document's Resources; no operation starts meanwhile. */
  resourceDrop: StateCell<boolean>;
  /** The Project or Folder whose Rename dialog is open. */
  renaming: StateCell<Renaming | null>;
  lifecycle: LifecycleOperations;
  moves: DocumentMoves;
  /** The "Confirm folder move" dialog. */
  confirming: Asker<string, boolean>;
  /** The "File name already used" dialog. */
  naming: Asker<NameRequest, string | null>;
  newFolder: StateCell<NewFolderRequest | null>;
  organize: OrganizeProjects;
  /** The Organize Projects dialog is open: chosen from the picker, or by itself on a library waiting to be organized. */
  organizing: StateCell<boolean>;
  /** Closes the Organize Projects dialog; it does not open by itself again until the app restarts. */
  dismissOrganize(): void;
  /** Opens the New Folder dialog for the Projects (the active ones by default), with documents to move into it. */
  askNewFolder(projectIds?: string[] | null, firstDocuments?: string[]): void;
  /** Creates the Folder the dialog named, then moves its first documents into it. */
  createFolder(name: string, request: NewFolderRequest): Promise<boolean>;
  /** The Folder's directory, made sure to exist; rejects with FolderDirectoryUnavailable once the page has said why not. */
  ensureFolderDirectory(folderId: string): Promise<string>;
  /** The "Open folder" dialog: how the chosen folders join the file tree, or null when cancelled. */
  openingFolders: Asker<readonly string[], FolderMode | null>;
  /** The "Add to planner" dialog for one document. */
  planningFile: Asker<string, WeekdayName | null>;
  /** Asks for the day, then plans the document on it in the week shown. */
  addFileToPlanner(path: string): Promise<void>;
}

/** The saved keys a layout change itself decides; everything else in the page follows its moves. */
const LAYOUT_KEYS = ["projects", "fileGroups", "boards", "activeProjectIds", "activeBoardId", "expandedGroups", "projectLayout"] as const;
const layoutKeys = (next: Record<string, unknown>) => Object.fromEntries(LAYOUT_KEYS.map((key) => [key, next[key]]));

const randomId = () => (typeof crypto !== "undefined" && "randomUUID" in crypto ? crypto.randomUUID() : `${Date.now()}-${Math.random().toString(36).slice(2)}`);

export function createFrameLayout(frame: FrameController, reload: () => void = () => window.location.reload()): FrameLayout {
  const running = createStateCell(false);
  const resourceDrop = createStateCell(false);
  const leases = new PublishingLeases();
  const storage = typeof sessionStorage === "undefined" ? undefined : sessionStorage;
  const library = () => {
    const home = frame.settings.get().homeFolder;
    return typeof home === "string" && home !== "" ? home : null;
  };
  const reloadFromDisk = () => {
    // Nothing may save over what the command committed before the page reads it again.
    frame.scheduler.cancel();
    frame.persistence.loaded = false;
    frame.persistence.writeBlocked = true;
    reload();
  };
  /** Set while the page follows a committed change: what it changes is what the operation wrote. */
  let followingOwn = false;
  const asOwn = (follow: () => void) => {
    followingOwn = true;
    try {
      follow();
    } finally {
      followingOwn = false;
    }
  };
  const runner = new LayoutRunner({
    client: frame.client,
    library,
    appStatePath: () => frame.persistence.path,
    inRepair: () => frame.status.get().repair,
    transferBusy: () => dataWorkName(frame.dataWork.state.get()),
    takePublishingLeases: (root) => {
      if (leases.publishing) return null;
      const socials = frame.settings.get().socialsFilePaths;
      return leases.take((Array.isArray(socials) ? socials : []).filter((p): p is string => typeof p === "string" && isSameOrUnder(p, root)), "user");
    },
    takeLibraryBarrier: async (root) => {
      const token = frame.store.beginExternalPathBarrier(root);
      const ownBarrier = frame.documents.beginPathBarrier(root);
      const release = () => {
        frame.store.releaseExternalPathBarrier(token);
        if (ownBarrier) frame.documents.endPathBarrier(root);
      };
      try {
        await frame.store.flushExternalPathBarrier(token);
      } catch (error) {
        release();
        throw error;
      }
      return release;
    },
    makeDocumentsDurable: () => frame.makeDocumentsDurable(),
    makeStateDurable: (whileWriting) => frame.makeStateDurable(whileWriting),
    savedAppState: () => frame.persistence.lastWritten,
    noteOwnMove: (from, to) => frame.external.ownMoves.note(from, to),
    followAhead: (remaps) => followAhead(remaps),
    holdWatchEvents: () => frame.external.changes.hold(),
    resourceDropBusy: () => resourceDrop.get(),
    pauseSaving: () => {
      const blocked = frame.persistence.writeBlocked;
      // A save that was due, or a saved key changed while paused other than by the operation's own end, is not in what the
      // operation commits: it is written once saving is back.
      let due = frame.scheduler.pending;
      frame.scheduler.cancel();
      frame.persistence.writeBlocked = true;
      const stop = frame.settings.subscribe(() => void (due ||= !followingOwn));
      return () => {
        stop();
        frame.persistence.writeBlocked = blocked;
        if (due && frame.persistence.canSave) frame.scheduler.schedule(SAVE_DELAY_DATA_MS);
      };
    },
    enterRepair: () => frame.enterRepair(),
    showErrorToast: (text) => frame.showErrorToast(text),
    setRunning: (on) => running.update(() => on),
    reload: reloadFromDisk,
    storage,
  });
  // Projects and Folders made outside the app while it runs join through a reload that start-up reconciles.
  const markers = new MarkerAdoption({
    state: () => frame.settings.get(),
    library,
    inRepair: () => frame.status.get().repair,
    running: () => running.get(),
    scanMarkers: (root) => frame.client.scanProjectLayoutMarkers(root),
    setRunning: (on) => running.update(() => on),
    makeEverythingDurable: () => frame.makeEverythingDurable(),
    reload: reloadFromDisk,
  });
  frame.registry.bind("adoptExternalMarker", (path: string) => markers.adopt(path));
  const refreshTree = () =>
    void refreshLibraryTree(frame.client, library(), frame.settings.get().fileTree)
      .then((tree: FileTreeNode[] | null) => {
        if (tree) frame.settings.update((s) => ({ ...s, fileTree: tree }));
      })
      .catch((error: unknown) => console.error("Failed to refresh the library after a layout change:", error));
  /** The folders opened beside the library read again; each takes its row's place in the tree shown when they answer. */
  const refreshBeside = (home: string) => {
    const beside = foldersBesideLibrary(frame.settings.get().fileTree, home);
    if (beside.length === 0) return;
    void refreshLibraryTree(frame.client, null, beside)
      .then((read) => {
        const byPath = new Map((read ?? []).map((node) => [node.path, node]));
        frame.settings.update((s) => (Array.isArray(s.fileTree) ? { ...s, fileTree: (s.fileTree as FileTreeNode[]).map((node) => byPath.get(node.path) ?? node) } : s));
      })
      .catch((error: unknown) => console.error("Failed to refresh the folders beside the library after a layout change:", error));
  };
  /** The saved keys with every moved path followed; a library row moved deeper shows inside its new folder, not among the roots too. */
  const movedSettings = (settings: Record<string, unknown>, remaps: PathRemap[]) => {
    const moved = remapAppState(settings, remaps);
    const home = library();
    return home && Array.isArray(moved.fileTree) ? { ...moved, fileTree: withoutLibraryRowsMovedInside(moved.fileTree as FileTreeNode[], remaps, home) } : moved;
  };
  /** What following moves in place takes from the page as it stands: the saved keys at the new paths and the client's own remap. */
  const workOut = (remaps: PathRemap[]) => {
    const base = frame.settings.get();
    return { remaps, base, moved: movedSettings(base, remaps), remapClient: frame.client.planRemap(remaps) };
  };
  let ahead: ReturnType<typeof workOut> | null = null;
  let aheadTimer: ReturnType<typeof setTimeout> | undefined;
  /** Worked out once the command is out, in the time the core takes to commit, so that it is not waited for after the answer. */
  const followAhead = (remaps: PathRemap[]) => {
    clearTimeout(aheadTimer);
    ahead = null;
    aheadTimer = setTimeout(() => (ahead = workOut(remaps)), 0);
  };
  /** What was worked out ahead for these very moves, the saved keys only if they are still the ones it started from. */
  const takeAhead = (remaps: PathRemap[]) => {
    clearTimeout(aheadTimer);
    const taken = ahead?.remaps === remaps ? ahead : null;
    ahead = null;
    const base = frame.settings.get();
    return { base, moved: taken?.base === base ? taken.moved : movedSettings(base, remaps), remapClient: taken?.remapClient ?? frame.client.planRemap(remaps) };
  };
  /**
   * A committed change followed where it is: every holder of a moved path, the saved state (with `layout`, the keys the
   * change itself decided) and the tree as the next load would show them. The library is read and the saved keys
   * remapped first, while the page still shows the old paths; what resolves is the one step that changes the page, so it
   * is rendered once, with the tree already read.
   */
  const followInPlace = async (remaps: PathRemap[], envelope: unknown, rewritten: readonly string[], layout: Record<string, unknown> = {}): Promise<() => void> => {
    const home = library();
    const { base, moved, remapClient } = takeAhead(remaps);
    const client = libraryReadAhead(frame.client, home);
    // In the same turn as the read, so the tokens its answer records land over the paths remembered from before the move.
    remapClient();
    // Only the library is waited for: a folder opened beside it, on a slow or stalled disk, must not keep saving paused.
    const tree = await refreshLibraryTree(client, home, moved.fileTree, undefined, "kept").catch((error: unknown) => {
      console.error("Failed to refresh the library after a layout change:", error);
      return null;
    });
    return () => asOwn(() => {
      for (const { fromPath, toPath } of remaps) {
        frame.store.remapPrefixAfterExternalRename(fromPath, toPath);
        frame.coordinator.remapPaths(fromPath, toPath);
        frame.documents.remapPendingPaths(fromPath, toPath);
      }
      frame.persistence.envelope = envelope as typeof frame.persistence.envelope;
      // Remapped again only if something changed the saved keys while the library was read. First, so what follows the
      // open documents (the recent list) meets the saved keys at their new paths.
      frame.settings.update((settings) => ({ ...(settings === base ? moved : movedSettings(settings, remaps)), ...(tree ? { fileTree: tree } : {}), ...layout }));
      // One change of the open documents for all the moves (a Folder each).
      frame.documents.state.update((state) => remaps.reduce((at, { fromPath, toPath }) => remappedDocuments(at, fromPath, toPath), state));
      readAgain(rewritten);
      if (home) refreshBeside(home);
    });
  };
  /** The transaction rewrote these documents' links on disk: a clean copy held here is read again, or its next save would meet a newer file. */
  const readAgain = (rewritten: readonly string[]) => {
    const outOfCache: string[] = [];
    for (const path of rewritten) {
      const id = frame.store.findIdByPath(path);
      if (id === undefined) outOfCache.push(path);
      if (id === undefined || frame.store.get(id)?.persistence.kind !== "clean") continue;
      void frame.store
        .reloadExternal(id)
        .then(() => frame.documents.refreshViews(id))
        .catch((error: unknown) => console.error("Reading a document the layout change rewrote failed:", error));
    }
    if (outOfCache.length > 0) {
      void frame.documents.readAgainRewritten(outOfCache).catch((error: unknown) => console.error("Reading the documents the layout change rewrote failed:", error));
    }
  };
  // What every layout operation is built on.
  const basis = { runner, client: frame.client, state: () => frame.settings.get(), library, newId: randomId, now: () => new Date() };
  const operations = new LayoutOperations({
    ...basis,
    followInPlace,
    pathBusy: (paths) => frame.pathOperations.busy(paths),
    recordArchive: ({ originalPath, archivedPath, transactionRoot }) =>
      frame.history.record({ type: "fileArchive", undoId: randomId(), originalPath, archivedPath, snapshot: null, transactionRoot }, archivedToast(originalPath)),
    recording: (work) => frame.history.recording(work),
    recordRename: (layout, fromPath, toPath) => {
      const entry = { type: "fileRename" as const, undoId: newUndoId("layout-rename"), fromPath, toPath, layout };
      frame.history.record(entry, renamedToast(entry));
    },
  });
  const lifecycle = new LifecycleOperations({
    ...basis,
    applyCreatedFolder: (next, envelope) =>
      asOwn(() => {
        frame.persistence.envelope = envelope as typeof frame.persistence.envelope;
        frame.settings.update((s) => ({ ...s, ...layoutKeys(next) }));
        refreshTree();
      }),
  });
  const confirming = createAsker<string, boolean>();
  const naming = createAsker<NameRequest, string | null>();
  const moves = new DocumentMoves({
    runner,
    client: frame.client,
    state: () => frame.settings.get(),
    library,
    now: () => new Date(),
    confirm: confirming.ask,
    askName: naming.ask,
    updateState: (change) => frame.updateSettings(change(frame.settings.get())),
    recordListMove: ({ fileGroups, boards }, message) =>
      frame.history.record({ type: "groupMove", undoId: randomId(), previousGroups: fileGroups, previousBoards: boards }, message),
    journalChanged: (journal) => frame.history.syncWithJournal(journal),
    recording: (work) => frame.history.recording(work),
    storage,
  });
  // A move of the lists alone is undone, with the other Folder moves, by the file operations' handler.
  frame.history.provide({ runFileMoves: () => moves.resume() });
  const newFolder = createStateCell<NewFolderRequest | null>(null);
  const activeProjects = () => {
    const ids = frame.settings.get().activeProjectIds;
    return Array.isArray(ids) ? ids.filter((id): id is string => typeof id === "string") : [];
  };
  const askNewFolder = (projectIds?: string[] | null, firstDocuments: string[] = []) => {
    const selected = projectIds ?? activeProjects();
    const place = newFolderPlace(frame.settings.get(), selected);
    const parent = place.projectId ? projectsOf(frame.settings.get()).find((p) => p.id === place.projectId)?.name : null;
    newFolder.update(() => ({ projectIds: selected, parentName: parent ?? "Velmar", firstDocuments }));
  };
  const createFolder = async (name: string, request: NewFolderRequest) => {
    if (request.firstDocuments.some((path) => !isLibraryMarkdown(path, library()))) {
      frame.showErrorToast("Create the Folder first, then move this file from inside the Velmar folder.");
      return false;
    }
    // A document leaving its Folder's board is asked about before the new Folder exists.
    if (!(await moves.confirmLeavingBoards(request.firstDocuments, { kind: "folder", folderId: "" }))) return false;
    const created = await lifecycle.createFolder(name, request.projectIds);
    if (!created.created) return false;
    if (request.firstDocuments.length > 0) {
      await moves.move(request.firstDocuments, { kind: "folder", folderId: created.groupId }, { confirmed: true, intoNewFolder: true });
    }
    return true;
  };
  const folderDirectory = {
    client: frame.client,
    state: () => frame.settings.get(),
    library,
    enterRepair: () => frame.enterRepair(),
    showErrorToast: (text: string) => frame.showErrorToast(text),
    reload: reloadFromDisk,
    addToTree: () => refreshTree(),
    storage,
  };
  const planningFile = createAsker<string, WeekdayName | null>();
  const addFileToPlanner = async (path: string) => {
    const day = await planningFile.ask(path);
    if (day) frame.registry.call("dropFileInPlanner", path, day, 0, false, { x: window.innerWidth / 2, y: 120 });
  };
  const organizing = createStateCell(false);
  const offer = watchOrganizeOffer({
    status: () => frame.status.get(),
    running: () => running.get(),
    record: () => frame.settings.get(),
    library,
    watched: [frame.status, frame.settings, running],
    organizing,
    storage,
  });
  return {
    ensureFolderDirectory: (folderId) => ensureFolderDirectory(folderDirectory, folderId),
    openingFolders: createAsker<readonly string[], FolderMode | null>(),
    planningFile,
    addFileToPlanner,
    operations, runner, running, resourceDrop, leases, renaming: createStateCell<Renaming | null>(null),
    lifecycle, moves, confirming, naming, newFolder, askNewFolder, createFolder,
    organize: new OrganizeProjects({
      runner,
      client: frame.client,
      state: () => frame.settings.get(),
      library,
      applyOrganized: async (prepared, remaps) => {
        const follow = await followInPlace(remaps, prepared.envelope, prepared.documentWrites.map((write) => remapOne(write.path, remaps)), layoutKeys(prepared.nextState));
        return () => {
          follow();
          // Undo keeps what a reload keeps: an older entry names the paths and the layout from before.
          frame.history.keepOnlyAcrossReload();
          organizing.update(() => false);
        };
      },
    }),
    organizing,
    dismissOrganize: offer.dismiss,
  };
}
