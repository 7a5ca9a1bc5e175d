// The frame's state and services outside React: the document set over the
// store, the saved settings with their automatic saves, start-up, the close
// guard and the registry of late-bound actions. The component only renders it.
import { createStateCell, type StateCell } from "../stores/activation";
import { DocumentSet } from "../stores/activation";
import { decodeAppState } from "../model/appState";
import { documentCodec } from "../model/documents";
import { DocumentStore, OpenDocumentCoordinator, nativeDocumentFileAdapter, nativeQueuedTextWrites, type QueuedTextWrites } from "../stores/documentStore";
import type { AppMode } from "./window";
import { nativeClient, type NativeClient } from "../platform/native";
import { AppHistory, createEditHistoryRouter, type HistoryEntry } from "../stores/history";
import { NoticeCenter } from "../stores/notices";
import { startFrameEvents, startOpenedPaths } from "./nativeEvents";
import { createActionRegistry, type ActionRegistry } from "./actionRegistry";
import { applyLoadedState, libraryIsEmpty, type FrameData } from "./applyLoadedState";
import { AppStatePersistence, SaveScheduler } from "./appStatePersistence";
import { CloseGuard } from "./closeGuard";
import { createConflictPreserver } from "./externalChange";
import type { CloseFailureRecord } from "./closeFailures";
import { buildAppStateRecord, frameDefaults, saveDelayFor } from "./frameSettings";
import { refreshLibraryTree } from "./libraryTree";
import { referencedFiles } from "./referencedFiles";
import { saveRecoveryCopies } from "./recoveryCopies";
import { runStartup, type LoadedState } from "./startup";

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
}

const INITIAL_STATUS: FrameStatus = { loaded: false, ready: false, repair: false, initialOpenDone: false, closeFailure: null };

export class FrameController {
  readonly registry: ActionRegistry = createActionRegistry();
  readonly notices = new NoticeCenter<HistoryEntry>();
  readonly history = new AppHistory(this.notices, { undo: {} }, { storage: typeof sessionStorage === "undefined" ? undefined : sessionStorage });
  readonly editHistory = createEditHistoryRouter({ history: this.history });
  readonly queue: QueuedTextWrites;
  readonly store: DocumentStore;
  readonly coordinator: OpenDocumentCoordinator;
  readonly documents: DocumentSet;
  readonly settings: StateCell<FrameData> = createStateCell(frameDefaults());
  readonly status: StateCell<FrameStatus> = createStateCell(INITIAL_STATUS);
  readonly persistence: AppStatePersistence;
  readonly scheduler: SaveScheduler;
  closeGuard: CloseGuard | null = null;
  #stopped = true;
  #run = 0;
  /** The mode shown before the current one; toggling a mode off returns to it. */
  previousMode: AppMode | null = null;
  #stops: (() => void)[] = [];
  #initialOpen = deferred();

  constructor(readonly client: NativeClient = nativeClient) {
    this.queue = nativeQueuedTextWrites(client);
    this.store = new DocumentStore(nativeDocumentFileAdapter(client), documentCodec);
    this.coordinator = new OpenDocumentCoordinator(this.store);
    this.documents = new DocumentSet({
      store: this.store,
      coordinator: this.coordinator,
      showErrorToast: (text) => this.showErrorToast(text),
      forgetFile: (path) => console.info("Forgetting a file that no longer exists:", path),
      handleExternalDocumentChange: (path) => this.registry.call("handleExternalDocumentChange", path),
    });
    this.persistence = new AppStatePersistence({
      queue: this.queue,
      buildRecord: (activeFile, tab) => buildAppStateRecord(this.settings.get(), activeFile, tab),
      libraryIsEmpty: () => libraryIsEmpty(this.settings.get()),
      showErrorToast: (text) => this.showErrorToast(text),
    });
    this.scheduler = new SaveScheduler(() => void this.saveAppState().catch(() => undefined));
    this.persistence.onPause(() => this.scheduler.cancel());
    this.registry.bind("showErrorToast", (text: string) => this.notices.showErrorToast(text));
    this.registry.bind("dismissErrorToast", () => this.notices.dismissErrorToast());
    this.registry.bind(
      "handleExternalDocumentChange",
      createConflictPreserver({
        findIdByPath: (path) => this.store.findIdByPath(path),
        continueInCopy: (id, reserve, moved) => this.store.continueInCopy(id, reserve, moved),
        createTextFileExclusive: async (path, contents) => (await client.createTextFileExclusive(path, contents)).revision,
        followConflictCopy: (original, copy) => this.documents.followConflictCopy(original, copy),
        showErrorToast: (text) => this.showErrorToast(text),
      }),
    );
    this.registry.bind("undoLatestEntry", () => this.history.undoLatestEntry());
    this.registry.bind("redoLatestEntry", () => this.history.redoLatestEntry());
    this.registry.bind("saveAppState", (activeFile?: string | null, tab?: string, force?: boolean) =>
      this.persistence.save(activeFile ?? this.#activeFile(), tab ?? this.#rightPanelTab(), force === true),
    );
  }

  showErrorToast(text: string): void {
    this.registry.call("showErrorToast", text);
  }

  #activeFile(): string | null {
    const path = this.documents.state.get().activeFile;
    return path !== null && path.startsWith("/") ? path : null;
  }

  #rightPanelTab(): string {
    const tab = this.settings.get().rightPanelTab;
    return typeof tab === "string" ? tab : "notes";
  }

  saveAppState(force = false): Promise<void> {
    return this.persistence.save(this.#activeFile(), this.#rightPanelTab(), force);
  }

  /** Before layout operations, transfers and backups: everything pending reaches the disk, or this fails. */
  async makeEverythingDurable(): Promise<void> {
    this.scheduler.cancel();
    await this.store.flushAll();
    await this.saveAppState(true);
    await this.queue.flushAll();
  }

  #autoSaving(): boolean {
    const status = this.status.get();
    return status.ready && !status.repair && this.persistence.canSave;
  }

  #schedule(delay: number): void {
    if (!this.#autoSaving()) return;
    if (delay === 0) {
      this.scheduler.cancel();
      void this.saveAppState().catch(() => undefined);
    } else {
      this.scheduler.schedule(delay);
    }
  }

  /** Changes saved keys; automatic saving follows once the frame is ready. */
  updateSettings(patch: FrameData): void {
    const before = this.settings.get();
    const changed = Object.keys(patch).filter((key) => before[key] !== patch[key]);
    if (changed.length === 0) return;
    this.settings.update((s) => ({ ...s, ...patch }));
    this.#schedule(Math.min(...changed.map(saveDelayFor)));
  }

  setMode(mode: AppMode): void {
    const current = this.settings.get().appMode as AppMode;
    if (current === mode) return;
    this.previousMode = current;
    this.updateSettings({ appMode: mode });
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
    stops.push(this.documents.start(), this.editHistory.install());
    let lastActive = this.documents.state.get().activeFile;
    stops.push(
      this.documents.state.subscribe(() => {
        const active = this.documents.state.get().activeFile;
        if (active === lastActive) return;
        lastActive = active;
        this.#schedule(saveDelayFor("activeFile"));
      }),
    );
    this.#installCloseGuard(stops);
    void runStartup({
      client: this.client,
      decode: decodeAppState,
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
      markReady: () => {
        this.persistence.loaded = true;
        this.#setStatus({ loaded: true, ready: true });
        if (run === this.#run) this.#startReadyFeatures();
      },
      startIconCache: async () => undefined,
      useLibraryFolder: (path: string) => this.settings.update((s) => ({ ...s, homeFolder: path })),
      refreshFileTree: async (library: string | null, saved: LoadedState) => {
        const tree = await refreshLibraryTree(this.client, library, saved.data?.fileTree);
        if (tree) this.settings.update((s) => ({ ...s, fileTree: tree }));
      },
      initTracker: async () => undefined,
      reopenActiveFile: async (path: string) => {
        await this.documents.requestDocumentActivation({ path, source: "startup", disposition: "replace-open-set" });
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

  /** Activities that wait for the loaded state; none of them run in repair. */
  #startReadyFeatures(): void {
    if (this.#stopped || this.status.get().repair) return;
    this.#stops.push(
      startOpenedPaths({
        takePendingOpenPaths: () => this.client.takePendingOpenPaths(),
        activate: (path) => this.documents.requestDocumentActivation({ path, source: "os", disposition: "add-to-open-set" }),
        showErrorToast: (text) => this.showErrorToast(text),
        inRepair: () => this.status.get().repair,
        initialOpenDone: this.#initialOpen.promise,
      }),
      startFrameEvents({
        showErrorToast: (text) => this.showErrorToast(text),
        switchAppMode: (mode) => this.setMode(mode),
        editHistory: (direction) => this.editHistory.handleMenuEditHistory(direction),
        activatePath: async (path) => {
          const result = await this.documents.requestDocumentActivation({ path, source: "group" });
          if (result.status === "activated") this.setMode("editor");
        },
        toggleSidebar: (side) => {
          const key = side === "left" ? "showLeftSidebar" : "showRightPanel";
          this.updateSettings({ [key]: this.settings.get()[key] === false });
        },
        updateTrustedApps: (change) => {
          const apps = this.settings.get().trustedApps;
          this.updateSettings({ trustedApps: change(Array.isArray(apps) ? apps : []) });
        },
        openUrl: (url) => this.client.openWebUrl(url, false),
      }),
    );
  }

  #applyLoaded(state: LoadedState): void {
    this.persistence.envelope = state.envelope;
    const loaded = state.data ? applyLoadedState(this.settings.get(), state.data) : this.settings.get();
    // Nothing saved (or nothing usable) counts as an empty library that may be saved as such.
    this.persistence.libraryWasEmpty = state.data ? libraryIsEmpty(state.data) : true;
    this.settings.update(() => loaded);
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
        flushAll: () => this.store.flushAll(),
        retryFailures: () => this.store.retryFailures(),
        getFailures: () =>
          this.store.getFailures().map((failure) => ({ path: failure.path, error: failure.error, content: failure.contents ?? null })),
      },
      isRepair: () => this.status.get().repair,
      appStateSavingPaused: () => !this.persistence.canSave,
      appStatePath: () => this.persistence.path,
      saveAppState: () => {
        this.scheduler.cancel();
        return this.saveAppState();
      },
      flushChatDrafts: async () => undefined,
      flushIconCache: async () => undefined,
      persistTracker: async () => undefined,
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
