// The frame's state and services outside React: the document set over the
// store, the saved settings with their automatic saves, start-up, the close
// guard and the registry of late-bound actions. The component only renders it.
import { reconcileMarkers } from "./layoutOperations/markerReconciler";
import { createFrameLayout, type FrameLayout } from "./layoutOperations/frameLayout";
import { FolderDirectoryUnavailable } from "./layoutOperations/folderDirectory";
import {
  chooseAddMenuFileTarget, chooseNewFileTarget, createDocumentFromPrompt, mutateDocumentForMcp, createIconMigration, createStateCell, createUniqueDocument, DocumentSet, newFileSurfaceShown, NO_LIBRARY_FOLDER, openFile, placeNewDocument,
  saveFile,
  type FolderTarget, type NewFileRequest, type StateCell,
} from "../stores/activation";
import { iconCache, isValidIconEntry, type IconCache } from "../stores/appIcons";
import { decodeAppState, type FileTreeNode } from "../model/appState";
import { keepRootsAddedMeanwhile, treePaths } from "../model/libraryTree";
import { documentCodec } from "../model/documents";
import { DocumentStore, OpenDocumentCoordinator, nativeDocumentFileAdapter, nativeQueuedTextWrites, type QueuedTextWrites } from "../stores/documentStore";
import type { AppMode } from "./window";
import { asNativeError, isLockedPath, lockedFilesClient, nativeClient, type NativeClient } from "../platform/native";
import { asLockedFilesStatus, type LockedFilesStatus } from "../model/lockedFiles";
import { AppHistory, createEditHistoryRouter, newUndoId, renamedToast, type HistoryEntry, type PanelArea } from "../stores/history";
import { NoticeCenter } from "../stores/notices";
import { PathOperations } from "../stores/pathOperations";
import { nativeSidebarClient, SidebarController, TodayList, TreeDrag } from "../stores/sidebar";
import { BrowserOpening } from "./browserOpening";
import {
  CLOSED_BROWSER_SETTINGS,
  createBrowserSettingsOpening,
  autoLoadLinksFor,
  createPageFollowing,
  startAutoLoadOpening,
  focusProjectFromPage,
  handleAddResource,
  handleClip,
  handleProjectPageToggle,
  handleQuickLinkToggle,
  runBrowserCommand,
  startProjectPagesSync,
  type AutoLoadLink,
  type BrowserPageRequestDeps,
  startBrowserSettingsSync,
  startIncomingUrls,
  type BrowserCommand,
  type BrowserSettingsView,
} from "./browserFrame";
import { asBrowserState, browserClient, type BrowserState } from "../platform/native/browserClient";
import type { BrowserQuickLink, ProjectPage, ProjectRecord } from "../model/appState/types";
import { generatedId } from "../model/documents/metadata";
import { addNote, addResource, addTask, sidePanelSettingsFrom } from "../views/sidePanel";
import { appendClip } from "../model/browser/clip";
import { createFrameResourceDrops, startFrameEvents, startOpenedPaths, type FrameResourceDrops } from "./nativeEvents";
import { bubbleFeed, handleBubbleCreateFile, handleBubbleOpenView, startBubbleFeed, type BubbleRequestDeps } from "./bubble";
import { createActionRegistry, type ActionRegistry } from "./actionRegistry";
import { applyLoadedState, libraryIsEmpty, loadedViewState, type FrameData } from "./applyLoadedState";
import { launchSelection, plannerToday } from "./launchSelection";
import { groupNewFileTarget, projectNewFileFolder } from "./newFilePlaces";
import { AppStatePersistence, SAVE_DELAY_DATA_MS, SaveScheduler, saveDelayFor, type PersistedStores } from "./appStatePersistence";
import { CloseGuard } from "./closeGuard";
import { DataWork } from "./dataWork";
import { bindExternalChanges, withoutDocuments, type ExternalChangesBinding } from "./externalChanges";
import { holdPath, LockedDocuments } from "./lockedDocuments";
import {
  saveLockedDocuments,
  startLockedFilesSession,
  unsavedLockedNames,
  withholdLockedDocuments,
  type SaveLockedDocumentsDeps,
} from "./lockedFilesSession";
import { startInboxWakeUp } from "./fileOperations/inboxWakeUp";
import { createFileOperations, type FrameFileOperations } from "./fileOperations/frameFileOperations";
import { forgottenPath } from "./fileOperations/forget";
import { forgetGoneReferences } from "./goneReferences";
import type { CloseFailureRecord } from "./closeFailures";
import { buildAppStateRecord, startingSettings } from "./frameSettings";
import { installFrameHistoryHandlers, trashedItems } from "./historyHandlers";
import { scopeOfDate, weekdayNameOf, type PlannerScope, type PlannerState } from "../model/planner";
import type { WeekdayName } from "../model/appState/types";
import { changeDocumentItems } from "./sidePanelItems";
import { documentAt, installItemMoveHistory, moveItemToDocument, type ItemMoveDeps } from "./panelItemMoves";
import type { ItemsChange } from "../views/sidePanel";
import { Navigation, revealFolderRow, type RightPanelKeys } from "./navigation";
import { isShell } from "../platform/shell";
import { refreshLibraryTree } from "./libraryTree";
import { referencedFiles } from "./referencedFiles";
import { saveRecoveryCopies } from "./recoveryCopies";
import { bindShortcutOverrides, CLOSED_SETTINGS, requestSettings, type SettingsRequest } from "./settingsBinding";
import { runStartup, type LoadedState } from "./startup";
import { takeStartupReads } from "./startupReads";
import { closeContextMenus } from "../ui/contextMenuClosing";
import { tabViewDocument } from "./tabViewFollow";
import { TabOverview } from "./tabOverview";
import type { SidebarTab } from "../model/sidebarLists";
import { QuickSearchStatusStore } from "../stores/quickSearch";
import { startQuickSearch } from "./quickSearchBinding";
import { SkoolBinding } from "./skoolBinding";
import { skoolConnectionStore } from "../stores/skool";

function deferred(): { promise: Promise<void>; resolve(): void } {
  let resolve!: () => void;
  const promise = new Promise<void>((done) => (resolve = done));
  return { promise, resolve };
}

export interface FrameStatus {
  loaded: boolean;
  ready: boolean;
  repair: boolean;
  initialOpenDone: boolean;
  closeFailure: CloseFailureRecord | null;
  /** Until the core says otherwise, locked files count as locked: the gate shows rather than a failed read. */
  lockedFilesLocked: boolean;
  /** The core's last word on locked files; none while it could not be read. */
  lockedFiles: LockedFilesStatus | null;
  /** Why the core could not read it (the keyring is locked, say); none when it could or gave no reason. */
  lockedFilesProblem: string | null;
}

const INITIAL_STATUS: FrameStatus = {
  loaded: false, ready: false, repair: false, initialOpenDone: false, closeFailure: null, lockedFilesLocked: true,
  lockedFiles: null, lockedFilesProblem: null,
};

/** What the page shows that is not saved. */
export interface FrameView {
  /** The modes shown so far; their panes are built on first visit. */
  visitedModes: AppMode[];
  todayOpen: boolean;
  fileManagerOpen: boolean;
  /** The inline name field of the new-file command, on its surface. */
  newFilePrompt: NewFileRequest | null;
  settingsDialog: SettingsRequest;
  /** The browser's own settings over the page. */
  browserSettings: BrowserSettingsView;
}

const INITIAL_VIEW: FrameView = {
  visitedModes: [], todayOpen: false, fileManagerOpen: false, newFilePrompt: null, settingsDialog: CLOSED_SETTINGS, browserSettings: CLOSED_BROWSER_SETTINGS,
};

const SIDEBAR_SURFACES: ReadonlySet<string> = new Set(["groups", "next", "recent"]);

/** Which list drew a sidebar row, by the attribute each list marks its rows with. */
function sidebarRowList(row: Element): "next" | "tree" | "folder" | "today" | "recent" | "other" {
  if (row.hasAttribute("data-next-path")) return "next";
  if (row.closest(".sidebar-list--recent")) return "recent";
  if (row.hasAttribute("data-tree-path")) return "tree";
  if (row.hasAttribute("data-group-file")) return "folder";
  if (row.hasAttribute("data-today-path") || row.hasAttribute("data-today-collection-file")) return "today";
  return "other";
}

export class FrameController {
  readonly registry: ActionRegistry = createActionRegistry();
  readonly notices = new NoticeCenter<HistoryEntry>();
  readonly history = new AppHistory(this.notices, { undo: {} }, { storage: typeof sessionStorage === "undefined" ? undefined : sessionStorage });
  readonly editHistory = createEditHistoryRouter({ history: this.history });
  readonly queue: QueuedTextWrites;
  /** Renames, moves, lock changes and archives in flight, one per path. */
  readonly pathOperations = new PathOperations();
  readonly store: DocumentStore;
  readonly coordinator: OpenDocumentCoordinator;
  readonly documents: DocumentSet;
  readonly lockedDocuments: LockedDocuments;
  readonly settings: StateCell<FrameData> = createStateCell(startingSettings());
  readonly status: StateCell<FrameStatus> = createStateCell(INITIAL_STATUS);
  readonly view: StateCell<FrameView> = createStateCell(INITIAL_VIEW);
  /** The document whose editor takes the cursor at its end once shown; used up by the editor. */
  readonly editorFocusEnd: StateCell<string | null> = createStateCell<string | null>(null);
  readonly persistence: AppStatePersistence;
  readonly scheduler: SaveScheduler;
  readonly sidebar: SidebarController;
  /** Opens a one-Project tab's Overview in an empty editor. */
  readonly tabOverview: TabOverview;
  readonly today: TodayList;
  readonly treeDrag = new TreeDrag();
  readonly layout: FrameLayout;
  readonly resourceDrops: FrameResourceDrops;
  readonly files: FrameFileOperations;
  readonly dataWork: DataWork;
  closeGuard: CloseGuard | null = null;
  #stores: PersistedStores = {};
  /** Undoes one editor operation; bound by the editor while it is mounted. */
  editorUndo: (undoId: string) => boolean = () => false;
  #stopped = true;
  #run = 0;
  readonly navigation: Navigation;
  /** The side panel's items as the keyboard reaches them, while the panel is drawn. */
  readonly rightPanelKeys: { current: RightPanelKeys | null } = { current: null };
  /** Saves the side panel's unsent edits of a document (all for null), registered by the panel. */
  readonly sidePanelFlusher: { current: ((path: string | null) => void) | null } = { current: null };
  readonly external: ExternalChangesBinding;
  /** What the quick-search panel last reported of its global combinations; the shortcut settings read it. */
  readonly quickSearchStatus = new QuickSearchStatusStore();
  readonly skool = new SkoolBinding(skoolConnectionStore());
  readonly browserOpening = new BrowserOpening({
    externalSites: () => (this.settings.get().browserExternalSites as string[] | undefined) ?? [],
    openOutside: (url) => this.client.openWebUrl(url, false),
    showBrowser: () => {
      const now = this.settings.get();
      if (!(now.browserSplit === true && now.appMode === "editor")) this.setMode("browser");
    },
    showError: (message) => this.showErrorToast(message),
  });
  /** The page the embedded browser last reported; null before it reported one. */
  readonly browserPage: StateCell<BrowserState | null> = createStateCell<BrowserState | null>(null);
  /** Asks the system for the access some combinations need; none before Quick Search runs. */
  quickSearchAccess: (() => void) | null = null;
  #stops: (() => void)[] = [];
  #initialOpen = deferred();

  constructor(
    readonly client: NativeClient = nativeClient,
    /** The application-icon cache: loaded at start-up, written out before the window closes. */
    readonly icons: Pick<IconCache, "load" | "flush" | "storeIcon"> = iconCache,
  ) {
    this.queue = nativeQueuedTextWrites(client);
    this.store = new DocumentStore(nativeDocumentFileAdapter(client), documentCodec);
    this.coordinator = new OpenDocumentCoordinator(this.store);
    this.documents = new DocumentSet({
      store: this.store,
      coordinator: this.coordinator,
      showErrorToast: (text) => this.showErrorToast(text),
      forgetFile: (path) => this.updateSettings(forgottenPath(this.settings.get(), path)),
      handleExternalDocumentChange: (path) => this.registry.call("handleExternalDocumentChange", path),
      lockedFilesLocked: () => this.status.get().lockedFilesLocked,
      askAboutOtherKeys: (path) => this.lockedDocuments.askAboutOtherKeys(path),
    });
    this.lockedDocuments = new LockedDocuments({
      currentPath: () => this.documents.state.get().activeFile,
      saveCurrent: () => this.documents.saveCurrentFileSilent(),
      hold: (path) => holdPath(this.store, (queued) => this.queue.flushPath(queued), path, this.documents),
      readRevision: async (path) => (await this.client.readTextSnapshot(path)).revision,
      readText: async (path) => {
        // Pending edits first, so the checks see what will be locked.
        if (this.documents.state.get().activeFile === path) await this.documents.saveCurrentFileSilent();
        return (await this.client.readTextSnapshot(path)).text;
      },
      lockFile: (path, revision, destination) => lockedFilesClient.lockFile(path, revision, destination),
      removeLock: (path, revision, destination) => lockedFilesClient.removeLock(path, revision, destination),
      hasResourceFolder: (path) => this.client.hasManagedResourceFolder(path),
      noteOwnMove: (from, to) => this.external.ownMoves.note(from, to),
      remap: (from, to) => this.registry.call("applyPathRemap", from, to),
      forget: (path) => this.#dropDocument(path),
      activate: (path) => this.documents.requestDocumentActivation({ path, source: "group" }),
      reloadData: async (path) => void (await this.documents.loadDocumentDataBatch([path])),
      lockNow: () => this.lockLockedFilesNow(),
      refreshStatus: () => this.refreshLockedFilesStatus(),
      lockedFilesLocked: () => this.status.get().lockedFilesLocked,
      showErrorToast: (text) => this.showErrorToast(text),
      log: (message, error) => console.error(message, error),
      dropOtherKeys: (path) => this.client.dropOtherRecipients(path),
      saveAgain: async (path) => {
        const id = this.store.findIdByPath(path);
        if (id !== undefined) await this.store.retry(id);
      },
      revert: async (path) => {
        const id = this.store.findIdByPath(path);
        if (id === undefined) return;
        await this.store.reloadExternal(id);
        this.documents.refreshViews(id);
      },
      pathOperations: this.pathOperations,
    });
    this.persistence = new AppStatePersistence({
      queue: this.queue,
      buildRecord: (activeFile, tab) => buildAppStateRecord(this.#savedSettings(), activeFile, tab),
      libraryIsEmpty: () => libraryIsEmpty(this.settings.get()),
      savingWaits: () => this.files.grants.waitReason,
      showErrorToast: (text) => this.showErrorToast(text),
    });
    this.dataWork = new DataWork({
      client,
      settings: () => this.settings.get(),
      watchSettings: (changed) => this.settings.subscribe(changed),
      updateSettings: (patch) => this.updateSettings(patch),
      // A layout operation excludes backups and transfers.
      mayRun: () => this.status.get().ready && !this.status.get().repair && !this.layout.runner.running,
      makeEverythingDurable: (whileWriting) => this.makeEverythingDurable(whileWriting),
      makeDocumentsDurable: () => this.makeDocumentsDurable(),
      makeStateDurable: (whileWriting) => this.makeStateDurable(whileWriting),
      appStatePath: () => this.persistence.path,
      savedAppState: () => this.persistence.lastWritten,
      beginTransfer: () => this.beginTransfer(),
      endTransfer: (reloading) => this.endTransfer(reloading),
      pauseSaving: () => {
        const was = this.persistence.writeBlocked;
        this.scheduler.cancel();
        this.persistence.writeBlocked = true;
        return () => {
          this.persistence.writeBlocked = was;
        };
      },
      reload: () => window.location.reload(),
      showErrorToast: (text) => this.showErrorToast(text),
    });
    this.sidebar = new SidebarController({
      settings: this.settings,
      updateSettings: (patch) => this.updateSettings(patch),
      documents: this.documents,
      store: this.store,
      client: nativeSidebarClient(client),
      isReady: () => this.status.get().ready,
      whenReady: () => this.#whenReady(),
      showErrorToast: (text) => this.showErrorToast(text),
      showEditor: () => this.setMode("editor"),
      revealFolderRow: (path) => revealFolderRow(path),
      followTabView: (tab) => this.#followTabView(tab),
      tabChanged: (tab) => this.tabOverview.tabChanged(tab),
      openNewFileRow: (folder) => this.openNewFilePrompt({ surface: "files", folder, fromShortcut: false }),
      dropInPlanner: (path, day, week, point) => void this.registry.call("dropFileInPlanner", path, day, week, false, point),
      dropOnBoardColumn: (path, boardId, columnId, index) => void this.registry.call("addFileToBoardColumn", boardId, columnId, path, index, true),
      relistInFolder: (folderId, paths, index) =>
        void this.layout.moves.move(paths, { kind: "folder", folderId, index }).catch((error: unknown) => console.error("Reordering the Folder failed:", error)),
      recordNextChange: (before, after, message) => this.history.record({ type: "nextFiles", snapshot: [...before], next: [...after] }, message),
      recordTreeChange: (before) => this.history.record({ type: "fileTree", snapshot: before }),
      noteOwnMove: (from, to) => this.external.ownMoves.note(from, to),
      saveChatDrafts: () => this.saveChatDrafts(),
      hasResourceFolder: (path) => this.client.hasManagedResourceFolder(path),
      renameWithResources: (path, name) => this.layout.moves.rename(path, name),
      recordFolderOrder: (before) => this.history.record({ type: "groupMove", undoId: newUndoId("group-move"), previousGroups: before }),
      recordRename: (fromPath, toPath) => this.history.record({ type: "fileRename", undoId: newUndoId("file-rename"), fromPath, toPath }, renamedToast({ toPath })),
      recording: (work) => this.history.recording(work),
      saveNow: () => void this.files.grants.saveNow().catch(() => undefined),
      forgetGone: async (paths) => {
        for (const path of paths) if ((await this.client.pathExists(path)) !== true) this.updateSettings(forgottenPath(this.settings.get(), path));
      },
      chooseFolderMode: (paths) => this.layout.openingFolders.ask(paths),
      foldersAdded: (paths) => this.files.foldersAdded(paths),
      offerToAdopt: (path) => this.files.offerToAdopt(path),
      pathOperations: this.pathOperations,
    });
    this.tabOverview = new TabOverview({
      documents: this.documents,
      settings: () => this.settings.get(),
      currentTab: () => this.sidebar.currentTab(),
      initialOpenDone: () => this.status.get().initialOpenDone,
    });
    this.today = new TodayList({
      settings: this.settings,
      updateSettings: (patch) => this.updateSettings(patch),
      documents: this.documents,
      showEditor: () => this.setMode("editor"),
    });
    this.scheduler = new SaveScheduler(() => void this.saveAppState().catch(() => undefined));
    this.persistence.onPause(() => this.scheduler.cancel());
    this.registry.bind("showErrorToast", (text: string) => this.notices.showErrorToast(text));
    this.registry.bind("dismissErrorToast", () => this.notices.dismissErrorToast());
    this.external = bindExternalChanges({
      client,
      store: this.store,
      coordinator: this.coordinator,
      documents: this.documents,
      registry: this.registry,
      settings: this.settings,
      updateSettings: (patch) => this.updateSettings(patch),
      inRepair: () => this.status.get().repair,
      showErrorToast: (text) => this.showErrorToast(text),
      showDoneToast: (text) => this.showDoneToast(text),
      showEditor: () => this.setMode("editor"),
    });
    // A save that met a newer file is an outside change that the own write does not explain.
    this.registry.bind("handleExternalDocumentChange", (path: string) => this.external.changes.handleChanged(path, { ignoreRecentWrite: true }));
    this.navigation = new Navigation({
      settings: () => this.settings.get(),
      updateSettings: (patch) => this.updateSettings(patch),
      visit: (mode) => this.#visit(mode),
      documents: this.documents,
      history: this.history,
      notices: this.notices,
      inRepair: () => this.status.get().repair,
      newFile: () => void this.handleNewFile(true),
      fileCommands: {
        "file.save": () => void saveFile(this.documents, this.client).catch((error: unknown) => console.error("Failed to save file:", error)),
        "file.open": () => void openFile(this.documents, this.client).catch((error: unknown) => this.showErrorToast(asNativeError(error).message)),
        "folder.new": () => {
          const home = this.settings.get().homeFolder;
          if (typeof home === "string" && home !== "") this.files.newFolderIn.update(() => home);
          else this.showErrorToast(NO_LIBRARY_FOLDER);
        },
        "folder.open": () => void this.sidebar.openFolder(),
      },
      search: () => {
        if (this.view.get().fileManagerOpen) {
          const field = document.querySelector<HTMLInputElement>(".file-manager .search-input-wrapper input, .file-manager input[type='search']");
          field?.focus();
          field?.select();
          return field !== null;
        }
        const settings = this.settings.get();
        if (settings.showLeftSidebar === false || settings.focusMode === true) return false;
        this.sidebar.searchRequests.update((n) => n + 1);
        return true;
      },
      openSettings: (tab) => this.openSettings(tab),
      sendShortcutsToNative: isShell(),
      sidebar: {
        stepTab: (step) => this.sidebar.stepTab(step),
        toggleProjectAt: (position) => this.sidebar.toggleProjectAt(position),
        openRow: (path, row) => this.sidebar.openRow(path, sidebarRowList(row)),
        follow: (path) => this.sidebar.followAndReveal(path),
      },
      rightPanel: {
        select: (id) => this.rightPanelKeys.current?.select(id),
        activate: (id, background) => this.rightPanelKeys.current?.activate(id, background) ?? false,
        group: () => this.rightPanelKeys.current?.group?.() ?? false,
        ungroup: () => this.rightPanelKeys.current?.ungroup?.() ?? false,
      },
    });
    this.registry.bind("undoLatestEntry", () => this.history.undoLatestEntry());
    this.registry.bind("redoLatestEntry", () => this.history.redoLatestEntry());
    this.registry.bind("saveAppState", (activeFile?: string | null, tab?: string, force?: boolean) =>
      this.persistence.save(activeFile ?? this.#activeFile(), tab ?? this.#rightPanelTab(), force === true),
    );
    this.registry.bind("handleNewFile", (fromShortcut?: boolean) => this.handleNewFile(fromShortcut !== false));
    this.layout = createFrameLayout(this);
    this.resourceDrops = createFrameResourceDrops({
      client,
      settings: this.settings,
      documents: this.documents,
      layout: this.layout,
      inRepair: () => this.status.get().repair,
      saveAll: async () => {
        await this.saveChatDrafts();
        await this.store.flushAll();
      },
      recordUndo: (entry, message) => this.history.record(entry, message),
      recording: (work) => this.history.recording(work),
      showErrorToast: (text) => this.showErrorToast(text),
    });
    this.files = createFileOperations(this);
    const places = () => ({ settings: this.settings.get(), tabProjectIds: this.sidebar.currentTab().projectIds, activeFile: this.documents.state.get().activeFile });
    this.registry.bind("getProjectNewFileFolder", () => projectNewFileFolder(places()));
    this.registry.bind("getGroupNewFileTarget", () => groupNewFileTarget(places()));
  }

  /** The frame's keys with what the plugged-in stores own. */
  #savedSettings(): FrameData {
    const { alarms, tracker } = this.#stores;
    return {
      ...this.settings.get(),
      ...(alarms ? { fileAlarms: alarms.fileAlarms() } : {}),
      ...(tracker ? { showTracker: tracker.showTracker() } : {}),
    };
  }

  /** Plugs in a store that keeps part of what is saved; the returned function takes it out. */
  plugStores(stores: PersistedStores): () => void {
    this.#stores = { ...this.#stores, ...stores };
    const stopAlarms = stores.alarms?.subscribe(() => this.#schedule(SAVE_DELAY_DATA_MS));
    return () => {
      stopAlarms?.();
      for (const [name, store] of Object.entries(stores) as [keyof PersistedStores, unknown][]) {
        if (this.#stores[name] === store) delete this.#stores[name];
      }
    };
  }

  /** A transfer export or import starts: saves that fall due wait for its end. */
  beginTransfer(): void {
    this.scheduler.hold();
  }

  /** The transfer ended; a waiting save is written unless the page is about to reload. */
  endTransfer(reloading = false): void {
    this.scheduler.release(reloading || !this.#autoSaving());
  }

  /** A change of a document's items written at once (a pinned task ticked from another document); a failure is routed as a save error. */
  changeItemsNow(path: string, change: ItemsChange): void {
    this.documents.updateDocumentMetadataAndFlush(path, (metadata) => ({ ...metadata, ...(change(metadata) ?? {}) })).catch((error: unknown) => this.documents.routeDocumentError(error, path, "save"));
  }

  /** An editor operation (a page change) offered for undo in the toast; that undo is the editor's own. */
  offerEditorUndo(filePath: string, message: string, undo: () => void): void {
    const undoId = newUndoId("document-edit");
    this.editorUndo = (id) => {
      if (id !== undoId) return false;
      undo();
      return true;
    };
    this.history.record({ type: "documentEdit", undoId, filePath }, message);
  }

  /** Changes a document's side-panel items; what goes to the trash can be undone, what is deleted for good leaves its pins and planner places. */
  changeItems(path: string, change: ItemsChange): void {
    changeDocumentItems({ documents: this.documents, history: this.history, settings: () => this.settings.get(), updateSettings: (patch) => this.updateSettings(patch) }, path, change);
  }

  /** A side-panel item dropped on another document's row in the sidebar moves there; false when no such row is under the pointer. */
  dropItemOnDocument(area: PanelArea, fromPath: string, itemId: string, point: { x: number; y: number }): boolean {
    const toPath = documentAt(point);
    if (toPath === null || toPath === fromPath) return false;
    void this.history.recording(() => moveItemToDocument(this.#itemMoves(), area, fromPath, toPath, itemId));
    return true;
  }

  #itemMoves(): ItemMoveDeps {
    return {
      documents: this.documents,
      history: this.history,
      settings: () => this.settings.get(),
      updateSettings: (patch) => this.updateSettings(patch),
      showErrorToast: (text) => this.showErrorToast(text),
      log: (message, error) => console.error(message, error),
    };
  }

  showErrorToast(text: string): void {
    this.registry.call("showErrorToast", text);
  }

  /** A finished action said where errors show, without their colours. */
  showDoneToast(text: string): void {
    this.notices.showDoneToast(text);
  }

  /** The document the loaded state had open, until start-up has reopened it. */
  #reopening: string | null = null;

  #activeFile(): string | null {
    // A save before the saved document is open again (a layout step resumed
    // after a reload, an early autosave) must not forget it.
    const path = this.documents.state.get().activeFile ?? (this.status.get().initialOpenDone ? null : this.#reopening);
    return path !== null && path.startsWith("/") ? path : null;
  }

  #rightPanelTab(): string {
    const tab = this.settings.get().rightPanelTab;
    return typeof tab === "string" ? tab : "notes";
  }

  saveAppState(force = false): Promise<void> {
    return this.persistence.save(this.#activeFile(), this.#rightPanelTab(), force);
  }

  /** Chat drafts reach their files, so a document can move with its conversations. */
  async saveChatDrafts(): Promise<void> {
    await this.#stores.chatDrafts?.saveAll();
  }

  /**
   * Before layout operations and transfers: everything pending reaches the
   * disk, or this fails. `whileWriting` is given the app state's text while
   * the core writes it.
   */
  async makeEverythingDurable(whileWriting?: (text: string) => void): Promise<void> {
    this.scheduler.cancel();
    await this.#saveDocuments();
    await this.makeStateDurable(whileWriting);
  }

  /** The app state written and flushed now, in place of its next scheduled save. */
  async makeStateDurable(whileWriting?: (text: string) => void): Promise<void> {
    this.scheduler.cancel();
    await this.persistence.save(this.#activeFile(), this.#rightPanelTab(), true, whileWriting);
    await this.queue.flushAll();
  }

  /**
   * Before a backup, which holds documents only, and before the state of an
   * export: their pending edits reach the disk. The app state keeps its own
   * schedule, so an earlier failed write of it stops nothing here: the next
   * save of the state writes it again, and says if it fails still.
   */
  async makeDocumentsDurable(): Promise<void> {
    await this.#saveDocuments();
    await this.queue.flushAllBut(this.persistence.path);
  }

  async #saveDocuments(): Promise<void> {
    await this.#stores.chatDrafts?.saveAll();
    await this.#flushDocuments();
    await this.#stores.tracker?.persist();
  }

  /** Every document written, with what the side panel still holds back (a note draft typed a moment ago, a field being edited). */
  #flushDocuments(): Promise<void> {
    this.sidePanelFlusher.current?.(null);
    return this.store.flushAll();
  }

  #autoSaving(): boolean {
    const status = this.status.get();
    return status.ready && !status.repair && this.persistence.canSave;
  }

  #schedule(delay: number): void {
    // A stopped frame schedules nothing: its stops may still change state
    // (closing documents) after the scheduler was cancelled.
    if (!this.#stopped && this.#autoSaving()) this.scheduler.schedule(delay);
  }

  /** Changes saved keys; automatic saving follows once the frame is ready. */
  #whenReady(): Promise<void> {
    return new Promise((resolve) => {
      if (this.status.get().ready) return resolve();
      const stop = this.status.subscribe(() => {
        if (!this.status.get().ready) return;
        stop();
        resolve();
      });
    });
  }

  updateSettings(patch: FrameData): void {
    const before = this.settings.get();
    const changed = Object.keys(patch).filter((key) => before[key] !== patch[key]);
    if (changed.length === 0) return;
    this.settings.update((s) => ({ ...s, ...patch }));
    // Focus mode puts both sides away, and the keyboard zone with them.
    if (patch.focusMode === true) this.navigation.leaveSides();
    this.#schedule(Math.min(...changed.map(saveDelayFor)));
  }

  /** The editor's Folder or Project view moves to the tab's Project; Back and Forward do not record the move. */
  #followTabView(tab: SidebarTab): string | null {
    const path = tabViewDocument(this.settings.get(), tab);
    if (path === null || path === this.documents.state.get().activeFile) return null;
    const unskip = () => this.documents.state.update((s) => (s.history.skipOnce === path ? { ...s, history: { ...s.history, skipOnce: null } } : s));
    const failed = (error: unknown) => {
      unskip();
      console.error("View: could not follow the tab to its Project:", error);
    };
    this.documents.state.update((s) => ({ ...s, history: { ...s.history, skipOnce: path } }));
    this.documents.requestDocumentActivation({ path, source: "group" }).then((result) => {
      if ("error" in result) failed(result.error);
      else if (result.status !== "activated") unskip();
    }, failed);
    return path;
  }

  /** The mode shown before the current one; toggling a mode off returns to it. */
  get previousMode(): AppMode | null {
    return this.navigation.previousMode;
  }

  setMode(mode: AppMode): void {
    this.navigation.switchMode(mode);
  }

  #visit(mode: AppMode): void {
    this.view.update((v) => (v.visitedModes.includes(mode) ? v : { ...v, visitedModes: [...v.visitedModes, mode] }));
  }

  /** Opens Settings (or moves it to the tab asked for when it is open). */
  openSettings(tab?: string): void {
    this.view.update((v) => ({ ...v, settingsDialog: requestSettings(v.settingsDialog, tab ?? null) }));
  }

  closeSettings(): void {
    this.view.update((v) => ({ ...v, settingsDialog: { ...v.settingsDialog, open: false } }));
  }

  /** The browser's own settings, opened over the page it shows (from Settings or the control strip). */
  readonly browserSettings = createBrowserSettingsOpening({
    browserShown: () => this.navigation.mode === "browser" || (this.navigation.mode === "editor" && this.settings.get().browserSplit === true),
    showBrowser: () => this.setMode("browser"),
    closeSettings: () => this.closeSettings(),
    pageUrl: async () => (await browserClient.state())?.url ?? "",
    set: (browserSettings) => this.view.update((v) => ({ ...v, browserSettings })),
  });

  // ---- new documents ------------------------------------------------------

  /** The new-file command: opens the name prompt on the surface that fits, or says why it cannot. */
  async handleNewFile(fromShortcut = true): Promise<NewFileRequest | null> {
    const settings = this.settings.get();
    const view = this.view.get();
    const home = settings.homeFolder;
    let target: Awaited<ReturnType<typeof chooseNewFileTarget>>;
    try {
      target = await chooseNewFileTarget(
        {
          leftSidebarShown: settings.showLeftSidebar !== false,
          focusMode: settings.focusMode === true,
          fileManagerOpen: view.fileManagerOpen,
          todayOpen: view.todayOpen,
          libraryFolder: typeof home === "string" && home !== "" ? home : null,
          projectFolder: () => (this.registry.call("getProjectNewFileFolder") as string | null | undefined) ?? null,
          folderTarget: () => (this.registry.call("getGroupNewFileTarget") as FolderTarget | null | undefined) ?? null,
          ensureFolderDirectory: (folderTarget) => this.layout.ensureFolderDirectory(folderTarget.groupId),
          today: () => this.#todayOnPlanner(),
        },
        fromShortcut,
      );
    } catch (error) {
      // The Folder's directory could not be used; the page already said why.
      if (error instanceof FolderDirectoryUnavailable) return null;
      throw error;
    }
    if ("error" in target) {
      this.showErrorToast(target.error);
      return null;
    }
    this.openNewFilePrompt(target);
    return target;
  }

  /**
   * A sidebar tab's "New File" (the tab already current): the prompt in the
   * tab's Project folder or a Folder of it. Answers false when there is no
   * Folder to put it in: the caller opens the new-folder dialog.
   */
  async newFileFromAddMenu(): Promise<boolean> {
    const home = this.settings.get().homeFolder;
    let target: Awaited<ReturnType<typeof chooseAddMenuFileTarget>>;
    try {
      target = await chooseAddMenuFileTarget({
        libraryFolder: typeof home === "string" && home !== "" ? home : null,
        projectFolder: () => (this.registry.call("getProjectNewFileFolder") as string | null | undefined) ?? null,
        folderTarget: () => (this.registry.call("getGroupNewFileTarget") as FolderTarget | null | undefined) ?? null,
        ensureFolderDirectory: (folderTarget) => this.layout.ensureFolderDirectory(folderTarget.groupId),
      });
    } catch (error) {
      if (error instanceof FolderDirectoryUnavailable) return true;
      throw error;
    }
    if ("error" in target) {
      this.showErrorToast(target.error);
      return target.newFolder !== true;
    }
    this.openNewFilePrompt(target);
    return true;
  }

  /** A Folder header's "New File": named at the end of the Folder, made in its folder (the library folder for a list-only Folder). */
  newFileInFolder(groupId: string): void {
    const settings = this.settings.get();
    const group = ((settings.fileGroups ?? []) as { id: string; folderPath?: string; filePaths?: string[] }[]).find((candidate) => candidate.id === groupId);
    const home = typeof settings.homeFolder === "string" && settings.homeFolder !== "" ? settings.homeFolder : null;
    const folder = group?.folderPath || home;
    if (!group || !folder) {
      this.showErrorToast(NO_LIBRARY_FOLDER);
      return;
    }
    this.openNewFilePrompt({ surface: "groups", folder, fromShortcut: false, group: { id: groupId, index: group.filePaths?.length ?? 0 } });
  }

  /** Shows the prompt, closing any open menu; a sidebar surface brings the sidebar forward and puts the other surfaces away. */
  openNewFilePrompt(request: NewFileRequest): void {
    closeContextMenus();
    if (SIDEBAR_SURFACES.has(request.surface)) {
      this.view.update((v) => ({ ...v, fileManagerOpen: false, todayOpen: false }));
      // A search would hide the list the prompt is in.
      this.sidebar.search.close();
      const settings = this.settings.get();
      const expanded = (settings.expandedGroups ?? []) as string[];
      const focused = typeof settings.focusedGroupId === "string" ? settings.focusedGroupId : null;
      this.updateSettings({
        focusMode: false,
        showLeftSidebar: true,
        ...(request.group && !expanded.includes(request.group.id) ? { expandedGroups: [...expanded, request.group.id] } : {}),
        ...(request.group && focused !== null && focused !== request.group.id ? { focusedGroupId: null } : {}),
      });
    }
    this.view.update((v) => ({ ...v, newFilePrompt: request }));
  }

  /**
   * A prompt whose surface goes out of sight (the sidebar hidden, focus mode,
   * the Today panel closed) is dropped rather than coming back stale with it.
   */
  #dropPromptWhenHidden(): () => void {
    const visible = () => {
      const { newFilePrompt: prompt, todayOpen } = this.view.get();
      const settings = this.settings.get();
      return prompt !== null && newFileSurfaceShown(prompt.surface, { leftSidebarShown: settings.showLeftSidebar !== false, focusMode: settings.focusMode === true, todayOpen });
    };
    let prompt = this.view.get().newFilePrompt;
    let wasVisible = visible();
    const check = () => {
      const now = this.view.get().newFilePrompt;
      const shown = visible();
      const hidden = now !== null && now === prompt && wasVisible && !shown;
      prompt = hidden ? null : now;
      wasVisible = hidden ? false : shown;
      if (hidden) this.view.update((v) => (v.newFilePrompt === now ? { ...v, newFilePrompt: null } : v));
    };
    const stopView = this.view.subscribe(check);
    const stopSettings = this.settings.subscribe(check);
    return () => {
      stopView();
      stopSettings();
    };
  }

  /** The Today panel's new document: named in the panel, created in the library folder, planned for today. */
  newTodayFile(): void {
    const home = this.settings.get().homeFolder;
    if (typeof home !== "string" || home === "") {
      this.showErrorToast(NO_LIBRARY_FOLDER);
      return;
    }
    this.openNewFilePrompt({ surface: "today", folder: home, fromShortcut: false, plannerDay: this.#todayOnPlanner() });
  }

  /** Today's weekday in the planner's time zone, and the planner scope it lies in. */
  #todayOnPlanner(): { day: WeekdayName; scope: PlannerScope } {
    const key = this.today.dayKey();
    return { day: weekdayNameOf(key), scope: scopeOfDate(this.settings.get() as unknown as PlannerState, key) };
  }

  /** A sidebar tab's "New File in Next" or "New File in Recent": named in that list, created in the library folder. */
  newFileInList(surface: "next" | "recent"): void {
    const home = this.settings.get().homeFolder;
    if (typeof home !== "string" || home === "") {
      this.showErrorToast(NO_LIBRARY_FOLDER);
      return;
    }
    this.openNewFilePrompt({ surface, folder: home, fromShortcut: false, ...(surface === "next" ? { addToNext: true } : {}) });
  }

  /** Creates the document named in the prompt and places it where the prompt asked; null when nothing was created. */
  async createFromPrompt(name: string): Promise<string | null> {
    const request = this.view.get().newFilePrompt;
    if (!request) return null;
    const path = await createDocumentFromPrompt(this.documents, (text) => this.showErrorToast(text), request.folder, name, request.fromShortcut);
    // A failed creation keeps the prompt, whose field returns to editing.
    if (path === null) return null;
    this.view.update((v) => (v.newFilePrompt === request ? { ...v, newFilePrompt: null } : v));
    const home = this.settings.get().homeFolder;
    // Placed in the tree, the Folder, Next and on the planner day the request names.
    this.updateSettings(placeNewDocument(this.settings.get(), request, path, typeof home === "string" ? home : null) as FrameData);
    if (request.fromShortcut) {
      this.setMode("editor");
      this.editorFocusEnd.update(() => path);
    }
    return path;
  }

  #setStatus(patch: Partial<FrameStatus>): void {
    this.status.update((s) => ({ ...s, ...patch }));
  }

  enterRepair(): void {
    this.scheduler.cancel();
    this.persistence.pause();
    this.#setStatus({ repair: true });
  }

  /** Starts everything; the returned function stops it (unmount). */
  start(): () => void {
    this.#stopped = false;
    // Each start has its own run: a stopped run's late steps must not act (mount, unmount, mount).
    const run = ++this.#run;
    this.#initialOpen = deferred();
    const stops = this.#stops;
    stops.push(this.documents.start(), this.editHistory.install(), this.#installHistory(), this.navigation.install());
    stops.push(this.sidebar.start(), this.tabOverview.start(), this.today.start(), bindShortcutOverrides(this.settings), this.#dropPromptWhenHidden());
    let lastActive = this.documents.state.get().activeFile;
    const migrateIcons = createIconMigration({
      store: this.store,
      storeIcon: (appPath, dataUrl) => this.icons.storeIcon(appPath, dataUrl),
      isValidIcon: isValidIconEntry,
      routeError: (error, path) => this.documents.routeDocumentError(error, path, "save"),
    });
    stops.push(
      this.documents.state.subscribe(() => {
        const active = this.documents.state.get().activeFile;
        if (active === lastActive) return;
        lastActive = active;
        this.#schedule(saveDelayFor("activeFile"));
        const id = active === null ? undefined : this.store.findIdByPath(active);
        if (id !== undefined) void migrateIcons(id);
      }),
    );
    this.#installCloseGuard(stops);
    void runStartup({
      client: this.client,
      decode: decodeAppState,
      reconcileMarkers,
      early: takeStartupReads(this.client),
      isCancelled: () => this.#stopped || run !== this.#run,
      frame: this.#startupFrame(run),
    });
    return () => {
      this.#stopped = true;
      this.scheduler.cancel();
      for (const stop of stops.splice(0)) stop();
    };
  }

  #startupFrame(run: number) {
    return {
      setAppStatePath: (path: string) => {
        this.persistence.path = path;
      },
      pauseSaving: () => this.persistence.pause(),
      isRepair: () => this.status.get().repair,
      enterRepair: () => this.enterRepair(),
      showErrorToast: (text: string) => this.showErrorToast(text),
      libraryFolderInMemory: () => {
        const home = this.settings.get().homeFolder;
        return typeof home === "string" && home ? home : null;
      },
      applyLoaded: (state: LoadedState) => this.#applyLoaded(state),
      applyLaunchSelection: () => {
        const data = this.settings.get();
        const selection = launchSelection(data, plannerToday(data, Date.now()));
        if (!selection) return null;
        this.settings.update((s) => ({ ...s, ...selection.patch }));
        return selection.open;
      },
      markReady: () => {
        this.persistence.loaded = true;
        this.#setStatus({ loaded: true, ready: true });
        if (run === this.#run) this.#startReadyFeatures();
      },
      ensureLibraryFolder: async (path: string) => {
        if ((await this.client.pathExists(path)) !== true) await this.client.createDirectory(path);
      },
      startIconCache: () => this.icons.load(),
      useLibraryFolder: (path: string) => this.settings.update((s) => ({ ...s, homeFolder: path })),
      readFileTree: (library: string | null, saved: LoadedState) => refreshLibraryTree(this.client, library, saved.data?.fileTree),
      showFileTree: (tree: FileTreeNode[] | null, library: string | null, saved: LoadedState) => {
        if (!tree) return;
        // What the read covered: the saved roots, or the library itself. A
        // root the user opened meanwhile (before or during the read) is kept.
        const savedRoots = Array.isArray(saved.data?.fileTree) ? (saved.data.fileTree as FileTreeNode[]) : [];
        const readFrom = new Set([...savedRoots.map((root) => root.path), ...(library ? [library] : [])]);
        this.settings.update((s) => ({ ...s, fileTree: keepRootsAddedMeanwhile(tree, (s.fileTree ?? []) as FileTreeNode[], readFrom) }));
        // Right after the tree is painted, the state with it is encoded ahead of its first save: a library waiting to be
        // organized asks for that save at once.
        requestAnimationFrame(() =>
          setTimeout(() => {
            if (!this.#stopped && run === this.#run) this.persistence.warm(this.#activeFile(), this.#rightPanelTab());
          }, 0),
        );
      },
      forgetGoneReferences: async (library: string | null) => {
        const gone = await forgetGoneReferences({
          settings: () => this.settings.get(),
          library,
          pathExists: async (path) => (await this.client.pathExists(path)) === true,
          findGonePaths: (paths) => this.client.findGonePaths(paths),
          updateSettings: (patch) => this.updateSettings(patch),
          save: () => this.saveAppState(),
        });
        if (gone.length > 0) console.info(`Forgot ${gone.length} saved reference(s) to documents deleted while Velmar was closed.`);
      },
      initTracker: async () => undefined,
      reopenActiveFile: async (path: string) => {
        const result = await this.documents.requestDocumentActivation({ path, source: "startup", disposition: "replace-open-set" });
        // A document open at start-up means its editor pane is built too.
        if (result.status === "activated") this.#visit("editor");
      },
      setInitialOpenDone: () => {
        this.#setStatus({ initialOpenDone: true });
        if (run === this.#run) this.#initialOpen.resolve();
      },
      preloadReferencedFiles: async () => {
        const paths = referencedFiles(this.settings.get(), this.documents.state.get().activeFile);
        await this.documents.loadDocumentDataBatch(paths, {
          concurrency: 6,
          shouldContinue: () => run === this.#run && !this.#stopped,
          onError: (_path, error) => console.error("Failed to preload referenced file:", error),
        });
      },
      showLeftSidebar: () => this.settings.update((s) => ({ ...s, showLeftSidebar: true })),
    };
  }

  /**
   * The history's handlers and the rules that make an offered undo stale:
   * typing in a document, a change of the Next list, trash items that left the trash.
   */
  #installHistory(): () => void {
    const documents = this.documents;
    const removeHandlers = installFrameHistoryHandlers(this.history, {
      settings: () => this.settings.get(),
      updateSettings: (patch) => this.updateSettings(patch),
      activeFile: () => documents.state.get().activeFile,
      changeMetadata: async (path, change) => {
        let changed = false;
        await documents.updateDocumentMetadataAndFlush(path, (metadata) => {
          const next = change(metadata);
          changed = next !== null;
          return next ?? metadata;
        });
        return changed;
      },
      editorUndo: (undoId) => this.editorUndo(undoId),
      rename: async (path, name) => (await this.sidebar.renameTo(path, name)) !== null,
      renameLayout: (rename, direction) => this.layout.operations.renameAgain(rename, direction),
    });
    let seen = documents.state.get();
    const stopDocuments = documents.state.subscribe(() => {
      const now = documents.state.get();
      if (now.activeFile !== null && now.activeFile === seen.activeFile && now.content !== seen.content) this.history.documentEdited(now.activeFile);
      if (now.fileDataMap !== seen.fileDataMap) {
        this.history.dropStaleTrash((entry) => trashedItems(now.fileDataMap[entry.filePath], entry).length > 0 || !(entry.filePath in now.fileDataMap));
      }
      seen = now;
    });
    let next = this.settings.get().nextFiles;
    const stopSettings = this.settings.subscribe(() => {
      const current = this.settings.get().nextFiles;
      if (current === next) return;
      next = current;
      this.history.nextFilesChanged(current);
    });
    this.history.restoreAcrossReload();
    this.history.syncWithJournal();
    const removeItemMoves = installItemMoveHistory(this.#itemMoves());
    return () => {
      removeItemMoves();
      removeHandlers();
      stopDocuments();
      stopSettings();
    };
  }

  /** Reads whether locked files are locked; on the change to unlocked, the document asked for meanwhile opens. */
  async refreshLockedFilesStatus(): Promise<void> {
    let status: LockedFilesStatus | null = null;
    let problem: string | null = null;
    try {
      status = asLockedFilesStatus(await lockedFilesClient.status());
    } catch (error) {
      console.info("Locked-files status unavailable; locked files stay locked:", error);
      problem = error instanceof Error && error.message ? error.message : null;
    }
    const locked = status?.unlocked !== true;
    const was = this.status.get().lockedFilesLocked;
    this.#setStatus({ lockedFilesLocked: locked, lockedFiles: status, lockedFilesProblem: problem });
    if (!was && locked) await this.#withholdLockedDocuments();
    if (was && !locked) {
      await this.documents.activatePendingUnlock();
      // Locked again while the document opened: its text leaves the page too.
      if (this.status.get().lockedFilesLocked) await this.#withholdLockedDocuments();
      else await this.#loadLockedData();
    }
  }

  /** Just unlocked: the tree's other locked documents show their titles and metadata again, four read at a time. */
  async #loadLockedData(): Promise<void> {
    const tree = Array.isArray(this.settings.get().fileTree) ? (this.settings.get().fileTree as FileTreeNode[]) : [];
    const current = this.documents.state.get().activeFile;
    const paths = [...treePaths(tree)].filter((path) => isLockedPath(path) && path !== current);
    await this.documents.loadDocumentDataBatch(paths, {
      concurrency: 4,
      shouldContinue: () => !this.status.get().lockedFilesLocked,
      onError: (_path, error) => console.error("Failed to load a locked document's data:", error),
    });
  }

  /** Everything the page holds of the document at `path`: its text, its edits, its open entry. */
  #dropDocument(path: string): void {
    const id = this.store.findIdByPath(path);
    this.coordinator.removePaths([path]);
    if (id !== undefined) this.store.unload(id);
    this.documents.state.update((state) => withoutDocuments(state, path));
    this.documents.discardPathPrefix(path);
  }

  /** Locked files just locked: the open one waits behind the PIN pad, and their text leaves the page once saved. */
  #withholdLockedDocuments(): Promise<void> {
    const current = this.documents.state.get().activeFile;
    return withholdLockedDocuments({
      ...this.#lockedSaves(current),
      putCurrentBehindPad: () => {
        if (current === null || !isLockedPath(current)) return;
        this.documents.state.update((state) => ({ ...state, pendingUnlock: { path: current, disposition: "add-to-open-set" } }));
      },
      locked: () => this.status.get().lockedFilesLocked,
      unsavedNames: () => {
        const { activeFile: path, content } = this.documents.state.get();
        return unsavedLockedNames(this.store.list(), isLockedPath, { path, content });
      },
      drop: (path) => this.#dropDocument(path),
      showErrorToast: (text) => this.showErrorToast(text),
    });
  }

  /** Saving every loaded locked document, the open one (`current`) with the editor's text. */
  #lockedSaves(current: string | null): SaveLockedDocumentsDeps {
    return {
      saveCurrent: async () => {
        if (current !== null && isLockedPath(current) && this.documents.state.get().activeFile === current) {
          await this.documents.saveCurrentFileSilent();
        }
      },
      loaded: () => this.store.list(),
      isLocked: isLockedPath,
      flush: (id) => this.store.flush(id),
      log: (message, error) => console.error(message, error),
    };
  }

  #locking: Promise<void> | null = null;
  /** Locks locked files now, once at a time: every loaded locked document is saved first so no edit is lost. */
  lockLockedFilesNow(): Promise<void> {
    this.#locking ??= (async () => {
      try {
        if (!this.status.get().lockedFilesLocked) await saveLockedDocuments(this.#lockedSaves(this.documents.state.get().activeFile));
        await lockedFilesClient.lockNow().catch((error: unknown) => console.error("Locking locked files failed:", error));
        await this.refreshLockedFilesStatus();
      } finally {
        this.#locking = null;
      }
    })();
    return this.#locking;
  }

  /** Activities that wait for the loaded state; none of them run in repair. */
  #startReadyFeatures(): void {
    if (this.#stopped || this.status.get().repair) return;
    void this.refreshLockedFilesStatus();
    this.files.askPendingFolderStarter();
    // A batch of document moves continues after the reload its last step caused.
    void this.layout.moves.resume().catch((error: unknown) => console.error("Continuing the file moves failed:", error));
    this.#stops.push(
      this.dataWork.start(),
      startLockedFilesSession({
        unlocked: () => !this.status.get().lockedFilesLocked,
        autoLockMinutes: () => {
          const minutes = this.settings.get().lockedFilesAutoLockMinutes;
          return typeof minutes === "number" ? minutes : 5;
        },
        subscribeAutoLockMinutes: (listener) => this.settings.subscribe(listener),
        touch: () => lockedFilesClient.touch(),
        setAutoLock: (minutes) => lockedFilesClient.setAutoLock(minutes),
        lockNow: () => this.lockLockedFilesNow(),
        refreshStatus: () => this.refreshLockedFilesStatus(),
        onActivity: (listener) => {
          const kinds = ["keydown", "pointerdown", "wheel"] as const;
          for (const kind of kinds) window.addEventListener(kind, listener, { capture: true, passive: true });
          return () => kinds.forEach((kind) => window.removeEventListener(kind, listener, { capture: true }));
        },
        every: (ms, run) => {
          const timer = setInterval(run, ms);
          return () => clearInterval(timer);
        },
        now: () => Date.now(),
        log: (message, error) => console.error(message, error),
      }),
      this.external.start(),
      startInboxWakeUp({
        settings: () => this.settings.get(),
        updateSettings: (patch) => this.updateSettings(patch),
        subscribe: (listener) => this.settings.subscribe(listener),
        onShown: (listener) => {
          const onVisible = () => document.visibilityState === "visible" && listener();
          window.addEventListener("focus", listener);
          document.addEventListener("visibilitychange", onVisible);
          return () => {
            window.removeEventListener("focus", listener);
            document.removeEventListener("visibilitychange", onVisible);
          };
        },
        setTimer: (ms, run) => {
          const timer = setTimeout(run, ms);
          return () => clearTimeout(timer);
        },
        now: () => Date.now(),
      }),
      this.resourceDrops.start(),
      ...(isShell() ? [startQuickSearch(this), this.#startSkool()] : []),
      ...this.#untilRepair(this.#startNativeEvents()),
      startBubbleFeed({
        feed: () => JSON.stringify(bubbleFeed({ ready: this.status.get().ready, state: this.settings.get(), now: Date.now() })),
        subscribe: (listener) => this.#onSettingsOrStatus(listener),
        send: (feed) => this.client.setBubbleFeed(feed),
      }),
    );
  }

  /** What the bubble's requests act on. */
  #bubbleRequests(): BubbleRequestDeps {
    return {
      state: () => this.settings.get(),
      update: (patch) => this.updateSettings(patch as FrameData),
      showErrorToast: (text) => this.showErrorToast(text),
      switchMode: (mode) => this.setMode(mode),
      openAiChat: () => this.navigation.openAiChat(),
      now: () => Date.now(),
      ensureFolderDirectory: (groupId) => this.layout.ensureFolderDirectory(groupId),
      pathExists: async (path) => (await this.client.pathExists(path)) === true,
      createDirectory: (path) => this.client.createDirectory(path),
      createUnique: (folder, name, open) => createUniqueDocument(this.documents, (text) => this.showErrorToast(text), folder, name, "", open),
      focusEnd: (path) => this.editorFocusEnd.update(() => path),
    };
  }

  /** Runs `stops` once repair begins (or at the stop, whichever is first): a frozen page takes no opened path or menu event. */
  #untilRepair(stops: (() => void)[]): (() => void)[] {
    let done = false;
    const stopAll = () => {
      if (done) return;
      done = true;
      unsubscribe();
      for (const stop of stops) stop();
    };
    const unsubscribe = this.status.subscribe(() => {
      if (this.status.get().repair) stopAll();
    });
    return [stopAll];
  }

  #onSettingsOrStatus(listener: () => void): () => void {
    const stopSettings = this.settings.subscribe(listener);
    const stopStatus = this.status.subscribe(listener);
    return () => {
      stopSettings();
      stopStatus();
    };
  }

  #startSkool(): () => void {
    return this.skool.start({
      enabled: () => this.settings.get().skoolEnabled === true,
      running: () => this.status.get().ready && !this.status.get().repair,
      subscribe: (listener) => this.#onSettingsOrStatus(listener),
      setEnabled: (enabled) => this.updateSettings({ skoolEnabled: enabled }),
      setMenuState: (enabled) => this.client.setSkoolMenuState(enabled),
      showErrorToast: (text) => this.showErrorToast(text),
    });
  }

  /** The opened-path queue and the native events the frame acts on. */
  #startNativeEvents(): (() => void)[] {
    return [
      startOpenedPaths({
        takePendingOpenPaths: () => this.client.takePendingOpenPaths(),
        activate: async (path) => {
          const result = await this.documents.requestDocumentActivation({ path, source: "os", disposition: "add-to-open-set" });
          if (result.status === "activated") this.sidebar.followAndReveal(path);
          return result;
        },
        showErrorToast: (text) => this.showErrorToast(text),
        inRepair: () => this.status.get().repair,
        initialOpenDone: this.#initialOpen.promise,
      }),
      startFrameEvents({
        showErrorToast: (text) => this.showErrorToast(text),
        switchAppMode: (mode) => this.setMode(mode),
        toggleToday: () => this.view.update((v) => ({ ...v, todayOpen: !v.todayOpen })),
        openSettings: (tab) => this.openSettings(tab),
        openSkoolConnect: () => this.skool.openConnect(),
        setSkoolEnabled: (enabled) => this.skool.menuSwitched(enabled),
        editHistory: (direction) => this.editHistory.handleMenuEditHistory(direction),
        refreshLockedFilesStatus: () => void this.refreshLockedFilesStatus(),
        lockLockedFiles: () => void this.lockLockedFilesNow(),
        activatePath: async (path) => {
          const result = await this.documents.requestDocumentActivation({ path, source: "group" });
          if (result.status === "activated") this.setMode("editor");
        },
        // As the keys do: hiding a side also moves the keyboard zone off it.
        toggleSidebar: (side) => this.navigation.toggleSidebar(side),
        updateTrustedApps: (change) => {
          const apps = this.settings.get().trustedApps;
          this.updateSettings({ trustedApps: change(Array.isArray(apps) ? apps : []) });
        },
        openUrl: (url) => this.client.openWebUrl(url, false),
        showLayoutProgress: (stage) => this.layout.organize.progress(stage),
        escape: () => this.navigation.escape(),
        bubbleOpenView: (payload) => handleBubbleOpenView(this.#bubbleRequests(), payload),
        bubbleCreateFile: (payload) => void handleBubbleCreateFile(this.#bubbleRequests(), payload),
        browserCommand: (command) => this.runBrowserCommand(command),
        later: {
          "browser://settings": () => this.browserSettings.open(),
          "browser://state": (payload) => {
            const state = asBrowserState(payload);
            if (!state) return;
            this.browserPage.update(() => state);
            void this.#pageFollowing.pageShown(state.url).catch((error: unknown) => console.error("Following the browser:", error));
          },
          "browser://quick-link": (payload) => handleQuickLinkToggle(this.#browserPageRequests(), payload),
          "browser://project-page": (payload) => handleProjectPageToggle(this.#browserPageRequests(), payload),
          "browser://add-resource": (payload) => handleAddResource(this.#browserPageRequests(), payload),
          "browser://clip": (payload) => handleClip(this.#browserPageRequests(), payload),
        },
      }),
      ...(browserClient.available() ? this.#startBrowser() : []),
    ];
  }

  /** A browser command from the page view's keymap or the window's keys. */
  runBrowserCommand(command: BrowserCommand): void {
    runBrowserCommand(command, {
      mode: () => this.navigation.mode,
      split: () => this.settings.get().browserSplit === true,
      previousMode: () => this.navigation.previousMode,
      switchMode: (mode) => this.setMode(mode),
      closeSplit: () => this.updateSettings({ browserSplit: false }),
      findCommand: (command) => browserClient.findCommand(command),
      focusAddress: () => browserClient.focusAddress(),
      reload: () => browserClient.reload(),
    });
  }

  #browserShown(): boolean {
    const settings = this.settings.get();
    return this.navigation.mode === "browser" || (this.navigation.mode === "editor" && settings.browserSplit === true);
  }

  readonly #pageFollowing = createPageFollowing({
    browserShown: () => this.#browserShown(),
    shownUrl: () => this.browserPage.get()?.url ?? null,
    current: () => this.#browserPageRequests().currentDocument(),
    autoLoadLinks: () => this.#listSetting<AutoLoadLink>("autoLoadFileLinks"),
    dropAutoLoadDocument: (path) => this.updateSettings({ autoLoadFileLinks: this.#listSetting<AutoLoadLink>("autoLoadFileLinks").filter((link) => link.filePath !== path) }),
    projects: () => this.#listSetting<ProjectRecord>("projects"),
    projectPages: () => this.#listSetting<ProjectPage>("projectPages"),
    focusProject: (id) =>
      focusProjectFromPage(
        {
          activeProjectIds: () => this.#listSetting<string>("activeProjectIds"),
          combineAnd: () => this.settings.get().projectCombineMode === "and",
          setActiveProjectIds: (ids) => this.updateSettings({ activeProjectIds: ids }),
          currentTab: () => this.sidebar.currentTab(),
          projectsOf: (path) => this.sidebar.documentProjects()(path),
          activeFile: () => this.documents.state.get().activeFile,
          selectTab: (key) => this.sidebar.selectTab(key),
          rememberedFile: (projectId) => {
            const files = this.settings.get().collectionLastFiles as Record<string, unknown> | undefined;
            const path = files?.[`project:${projectId}`];
            return typeof path === "string" ? path : null;
          },
          activate: (path) => void this.documents.requestDocumentActivation({ path, source: "group" }),
        },
        id,
      ),
    loadResources: async (path) => (await this.documents.loadDocumentData(path)).resources,
    activate: async (path) => {
      this.#autoLoadOpening?.followedBrowser(path);
      const result = await this.documents.requestDocumentActivation({ path, source: "group" });
      if (result.status === "activated") this.sidebar.followAndReveal(path);
    },
  });

  #autoLoadOpening: ReturnType<typeof startAutoLoadOpening> | null = null;

  /** A saved list setting; empty when it is not a list. */
  #listSetting<T>(key: string): T[] {
    const value = this.settings.get()[key];
    return Array.isArray(value) ? (value as T[]) : [];
  }

  #browserPageRequests(): BrowserPageRequestDeps {
    return {
      quickLinks: () => this.#listSetting<BrowserQuickLink>("browserQuickLinks"),
      setQuickLinks: (links) => this.updateSettings({ browserQuickLinks: links }),
      projects: () => this.#listSetting<ProjectRecord>("projects"),
      projectPages: () => this.#listSetting<ProjectPage>("projectPages"),
      setProjectPages: (pages) => this.updateSettings({ projectPages: pages }),
      currentDocument: () => {
        const { activeFile, fileDataMap } = this.documents.state.get();
        const data = activeFile === null ? undefined : fileDataMap[activeFile];
        return activeFile !== null && data ? { path: activeFile, resources: data.resources } : null;
      },
      addWebsite: (path, website) => this.changeItems(path, (meta) => addResource(meta, { type: "website", ...website }, { now: new Date() })),
      addTask: (path, text) => this.changeItems(path, (meta) => addTask(meta, text, { now: new Date() })),
      addNote: (path, note) => {
        const panel = sidePanelSettingsFrom(this.settings.get());
        const colour = panel.noteMulticolorEnabled ? { multicolor: true as const } : { multicolor: false as const, defaultColor: panel.noteDefaultColor };
        this.changeItems(path, (meta) => addNote(meta, note.title, { now: new Date() }, undefined, colour, note.content));
      },
      appendToDocument: async (path, clip) => {
        this.sidePanelFlusher.current?.(path);
        await mutateDocumentForMcp(this.documents, path, undefined, (snapshot) => ({ body: appendClip(snapshot.body, clip) }));
      },
      notice: (message) => browserClient.notice(message),
      newId: () => generatedId("quick-link"),
    };
  }

  /** The core's copy of the browser settings, the Projects' webpages, and addresses handed to the app from outside. */
  #startBrowser(): (() => void)[] {
    let loadedData: unknown = null;
    const keepAutoLoadLinks = () => {
      const { fileDataMap } = this.documents.state.get();
      if (!this.status.get().ready || this.status.get().repair || fileDataMap === loadedData) return;
      loadedData = fileDataMap;
      const before = this.#listSetting<AutoLoadLink>("autoLoadFileLinks");
      const after = autoLoadLinksFor(before, fileDataMap);
      if (JSON.stringify(after) !== JSON.stringify(before)) this.updateSettings({ autoLoadFileLinks: after });
    };
    const stopStatus = this.status.subscribe(keepAutoLoadLinks);
    const stopDocuments = this.documents.state.subscribe(keepAutoLoadLinks);
    keepAutoLoadLinks();
    const opening = startAutoLoadOpening({
      running: () => this.status.get().ready && this.status.get().initialOpenDone,
      activeFile: () => this.documents.state.get().activeFile,
      resourcesOf: (path) => this.documents.state.get().fileDataMap[path]?.resources,
      browserShown: () => this.#browserShown(),
      open: (url) => this.browserOpening.openUrl(url),
      subscribe: (listener) => {
        const stops = [this.status.subscribe(listener), this.documents.state.subscribe(listener), this.settings.subscribe(listener)];
        return () => stops.forEach((stopOne) => stopOne());
      },
    });
    this.#autoLoadOpening = opening;
    return [
      () => {
        stopStatus();
        stopDocuments();
        opening.stop();
        this.#autoLoadOpening = null;
      },
      startProjectPagesSync({
        projects: () => this.#listSetting<ProjectRecord>("projects"),
        pages: () => this.#listSetting<ProjectPage>("projectPages"),
        setPages: (pages) => this.updateSettings({ projectPages: pages }),
        running: () => {
          const { ready, repair } = this.status.get();
          const layout = this.settings.get().projectLayout as { migrationStatus?: unknown } | undefined;
          return ready && !repair && layout?.migrationStatus === "organized";
        },
        subscribe: (listener) => this.#onSettingsOrStatus(listener),
        readText: (path) => this.client.readTextFile(path),
        writeText: (path, text) => this.queue.queuedWrite(path, text),
        setBrowserProjects: (projects) => browserClient.setProjects(projects),
      }),
      startBrowserSettingsSync({
        settings: () => this.settings.get(),
        running: () => this.status.get().ready && !this.status.get().repair,
        subscribe: (listener) => this.#onSettingsOrStatus(listener),
        client: browserClient,
      }),
      startIncomingUrls({
        takeIncomingUrls: () => browserClient.takeIncomingUrls(),
        open: (url) => this.browserOpening.openUrl(url),
      }),
    ];
  }

  #applyLoaded(state: LoadedState): void {
    this.persistence.envelope = state.envelope;
    this.#reopening = typeof state.data?.activeFile === "string" ? state.data.activeFile : null;
    const loaded = state.data ? applyLoadedState(this.settings.get(), state.data, state.repairedKeys) : this.settings.get();
    // Nothing saved (or nothing usable) counts as an empty library that may be saved as such.
    this.persistence.libraryWasEmpty = state.data ? libraryIsEmpty(state.data) : true;
    this.settings.update(() => loaded);
    const view = loadedViewState(loaded);
    this.view.update((v) => ({ ...v, visitedModes: view.visitedModes as AppMode[], todayOpen: view.todayOpen }));
  }

  #installCloseGuard(stops: (() => void)[]): void {
    let window;
    try {
      window = this.client.currentWindow();
    } catch (error) {
      console.info("Close-guard unavailable outside the native shell:", error);
      return;
    }
    const guard = new CloseGuard({
      window,
      queue: this.queue,
      documents: {
        flushAll: () => this.#flushDocuments(),
        retryFailures: () => this.store.retryFailures(),
        getFailures: () =>
          this.store.getFailures().map((failure) => ({ path: failure.path, error: failure.error, content: failure.contents ?? null })),
      },
      isRepair: () => this.status.get().repair,
      appStateSavingPaused: () => !this.persistence.canSave,
      appStatePath: () => this.persistence.path,
      saveAppState: async () => {
        this.scheduler.cancel();
        // Saving that waits for a grant check gets one more check; it saves when it passes.
        if (this.files.grants.waitReason !== null && (await this.files.grants.verify())) return;
        return this.saveAppState();
      },
      flushChatDrafts: async () => this.#stores.chatDrafts?.saveAll(),
      flushIconCache: () => this.icons.flush(),
      persistTracker: async () => this.#stores.tracker?.persist(),
      showErrorToast: (text) => this.showErrorToast(text),
      openFailureDialog: (record) => this.#setStatus({ closeFailure: record }),
    });
    this.closeGuard = guard;
    let removed = false;
    let remove: (() => void) | null = null;
    guard.install().then(
      (unlisten) => {
        if (removed) unlisten();
        else remove = unlisten;
      },
      (error: unknown) => console.info("Close-guard unavailable outside the native shell:", error),
    );
    stops.push(() => {
      removed = true;
      remove?.();
    });
  }

  // ---- close-failure dialog -------------------------------------------------

  async retryClose(): Promise<void> {
    const guard = this.closeGuard;
    const record = this.status.get().closeFailure;
    if (!guard || !record) return;
    this.#setStatus({ closeFailure: { ...record, recoveryStatus: "Retrying failed writes…" } });
    const outcome = await guard.retry();
    if (outcome === null) {
      this.#setStatus({ closeFailure: null });
      return;
    }
    this.#setStatus({ closeFailure: { failures: outcome.failures, confirmDiscard: false, recoveryStatus: "Some writes still failed. Velmar remains open." } });
  }

  async saveRecoveryCopies(): Promise<void> {
    const record = this.status.get().closeFailure;
    if (!record) return;
    const status = await saveRecoveryCopies(record.failures, {
      pickFolder: async () => {
        const picked = (await this.client.pickBackupFolderGrant()) as { path?: unknown } | string | null;
        if (typeof picked === "string") return picked;
        return picked && typeof picked.path === "string" ? picked.path : null;
      },
      createTextFileExclusive: (path, contents) => this.client.createTextFileExclusive(path, contents),
    });
    if (status !== null) this.status.update((s) => (s.closeFailure ? { ...s, closeFailure: { ...s.closeFailure, recoveryStatus: status } } : s));
  }

  async quitWithoutSaving(): Promise<void> {
    const record = this.status.get().closeFailure;
    if (!record || !this.closeGuard) return;
    if (!record.confirmDiscard) {
      this.#setStatus({ closeFailure: { ...record, confirmDiscard: true } });
      return;
    }
    await this.closeGuard.discardAndClose();
  }
}
