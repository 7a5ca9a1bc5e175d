// The frame's start-up: one task per mount that reads and decodes
// appstate.json, settles interrupted layout work, checks the folder markers,
// makes a missing library folder, applies the saved state and reopens the
// last document. Every step first
// checks that the frame is still mounted.
import type { AppStateDecodeResult, FileTreeNode } from "../model/appState";
import { asNativeError, type TextSnapshot } from "../platform/native";
import { takeSessionNotices } from "./sessionNotices";
import { settleLayoutWork, type LayoutStartupClient, type MarkerReconciler } from "./layoutStartup";
import { repairedKeys, type LoadedState } from "./loadedState";
import { appStatePathIn, type StartupReads } from "./startupReads";

export type { LoadedState };

export const MIGRATION_BACKUP_FAILED = "Legacy app state was loaded, but saving is paused because its exact backup could not be created.";
export const MALFORMED_STATE = "Saved app state is malformed, so app-state saving is paused for this session.";
export const UNREADABLE_STATE = "Couldn't read saved app state, so app-state saving is paused for this session.";
export const futureStateText = (version: number) => `App state schema ${version} is newer than this build. Settings are loaded read-only.`;

export class StartupCancelled extends Error {
  override name = "StartupCancelled";
}

export interface StartupClient extends LayoutStartupClient {
  appConfigDir(): Promise<string>;
  /** The grant registry's listing; its `defaultHome` is the library the core allows without a grant. */
  listNativeGrants(): Promise<unknown>;
  readTextSnapshot(path: string): Promise<TextSnapshot>;
  createTextFileExclusive(path: string, contents: string): Promise<unknown>;
}

export interface StartupFrame {
  setAppStatePath(path: string): void;
  pauseSaving(): void;
  isRepair(): boolean;
  enterRepair(): void;
  showErrorToast(message: string): void;
  /** The library folder already in memory, if any. */
  libraryFolderInMemory(): string | null;
  /** Applies the saved data (none when there was no usable file). */
  applyLoaded(state: LoadedState, effectiveLibrary: string | null): void;
  /** Selects today's planned Projects when asked to at launch; the document to open instead of the saved one, or null. */
  applyLaunchSelection(): string | null;
  markReady(): void;
  /** Creates the library folder when it is missing. */
  ensureLibraryFolder(path: string): Promise<void>;
  /** Steps that belong to other features; each failure is logged by the caller. */
  startIconCache(): Promise<void>;
  useLibraryFolder(path: string): void;
  /** Reads the tree to show; never fails (a folder that cannot be read keeps what was saved). */
  readFileTree(library: string | null, saved: LoadedState): Promise<FileTreeNode[] | null>;
  /** Shows what `readFileTree` read (null leaves the tree as it is). */
  showFileTree(tree: FileTreeNode[] | null, library: string | null, saved: LoadedState): void;
  /** Drops the saved lists' references to documents deleted while the app was closed, and saves. */
  forgetGoneReferences(library: string | null): Promise<void>;
  initTracker(library: string): Promise<void>;
  reopenActiveFile(path: string): Promise<void>;
  setInitialOpenDone(): void;
  preloadReferencedFiles(): Promise<void>;
  showLeftSidebar(): void;
}

export interface StartupOptions {
  client: StartupClient;
  decode(text: string): AppStateDecodeResult;
  frame: StartupFrame;
  reconcileMarkers?: MarkerReconciler;
  isCancelled(): boolean;
  now?: () => Date;
  sessionStorage?: Storage;
  /** The config folder and saved state, already asked for by the page's entry. */
  early?: StartupReads | null;
}

/**
 * The default library: the folder the core allows without a grant (the
 * user's Documents folder, or the home folder without one, plus Velmar).
 * A first start holds no other grant, so a library anywhere else would hold
 * every save back. None when the registry cannot answer.
 */
async function defaultLibrary(client: StartupClient): Promise<string | null> {
  const listing = (await client.listNativeGrants().catch(() => null)) as { defaultHome?: unknown } | null;
  return typeof listing?.defaultHome === "string" && listing.defaultHome !== "" ? listing.defaultHome : null;
}

export const isoStamp = (date: Date) => date.toISOString().replace(/[:.]/g, "-");

async function loadState(options: StartupOptions, path: string): Promise<LoadedState> {
  const { client, frame } = options;
  let snapshot: TextSnapshot;
  try {
    snapshot = await (options.early?.state ?? client.readTextSnapshot(path));
  } catch (error) {
    if (asNativeError(error).code === "missing") return { kind: "none", data: null, envelope: null, revision: null };
    console.error("Failed to read app state:", error);
    frame.pauseSaving();
    frame.showErrorToast(UNREADABLE_STATE);
    return { kind: "none", data: null, envelope: null, revision: null };
  }
  const decoded = options.decode(snapshot.text);
  if (decoded.diagnostics.length > 0 && decoded.kind !== "malformed") console.info("App state repairs:", decoded.diagnostics);
  switch (decoded.kind) {
    case "current":
      return { kind: "current", data: decoded.data, envelope: decoded.envelope, revision: snapshot.revision, repairedKeys: repairedKeys(decoded.diagnostics) };
    case "migrated": {
      const backup = `${path}.pre-v1-${isoStamp((options.now ?? (() => new Date()))())}.json`;
      if (options.isCancelled()) throw new StartupCancelled();
      try {
        await client.createTextFileExclusive(backup, snapshot.text);
      } catch (error) {
        console.error("Failed to back up legacy app state:", error);
        frame.pauseSaving();
        frame.showErrorToast(MIGRATION_BACKUP_FAILED);
      }
      return { kind: "migrated", data: decoded.data, envelope: decoded.envelope, revision: snapshot.revision, repairedKeys: repairedKeys(decoded.diagnostics) };
    }
    case "future":
      frame.pauseSaving();
      frame.showErrorToast(futureStateText(decoded.sourceVersion));
      return { kind: "future", data: decoded.data, envelope: null, revision: snapshot.revision, repairedKeys: repairedKeys(decoded.diagnostics) };
    case "malformed":
      console.error("Saved app state is malformed:", decoded.diagnostics);
      frame.pauseSaving();
      frame.showErrorToast(MALFORMED_STATE);
      return { kind: "none", data: null, envelope: null, revision: snapshot.revision };
  }
}

export async function runStartup(options: StartupOptions): Promise<void> {
  const { client, frame } = options;
  const step = () => {
    if (options.isCancelled()) throw new StartupCancelled();
  };
  let ready = false;
  try {
    const configDir = await (options.early?.configDir ?? client.appConfigDir());
    step();
    const path = appStatePathIn(configDir);
    frame.setAppStatePath(path);

    let state = await loadState(options, path);
    step();

    const saved = state.data;
    const savedLibrary = typeof saved?.homeFolder === "string" && saved.homeFolder ? saved.homeFolder : null;
    const library = savedLibrary ?? frame.libraryFolderInMemory() ?? (await defaultLibrary(client));
    step();

    const adopted = await settleLayoutWork({ client, frame, state, library, reconcile: options.reconcileMarkers, step, appStatePath: path });
    step();
    if (adopted) state = adopted;
    // A first start has no library folder yet: made before the tree is read,
    // the tree shows it at once and the Tracker finds it.
    if (library && !frame.isRepair()) {
      await frame.ensureLibraryFolder(library).catch((error: unknown) => console.error("Couldn't create the library folder:", error));
      step();
    }
    // The library's listing is the slowest read of the start (tens of
    // thousands of entries): the core works on it while the page applies the
    // saved state and draws the frame.
    const treeRead = frame.readFileTree(library, state);
    // In repair the read is never shown; a failure is seen where it is awaited.
    treeRead.catch(() => undefined);

    frame.applyLoaded(state, library);
    let launchFile: string | null = null;
    if (!frame.isRepair()) {
      try {
        launchFile = frame.applyLaunchSelection();
      } catch (error) {
        console.error("Could not resolve today's Planner projects:", error);
      }
    }
    frame.markReady();
    ready = true;

    const notice = takeSessionNotices(options.sessionStorage);
    if (notice) frame.showErrorToast(notice);

    await frame.startIconCache().catch((error: unknown) => console.error("Application icon cache failed to start:", error));
    step();
    if (!savedLibrary && !frame.libraryFolderInMemory() && library) frame.useLibraryFolder(library);

    const repair = frame.isRepair();
    if (!repair) frame.showFileTree(await treeRead, library, state);
    step();
    if (!frame.isRepair()) {
      await frame.forgetGoneReferences(library).catch((error: unknown) => console.error("Couldn't check the saved lists for deleted documents:", error));
      step();
    }
    if (!frame.isRepair() && library) {
      await frame.initTracker(library).catch((error: unknown) => console.error("Tracker init failed:", error));
      step();
    }
    const reopened = state.data;
    const active = launchFile ?? (typeof reopened?.activeFile === "string" && reopened.activeFile ? reopened.activeFile : null);
    if (active && !frame.isRepair()) await frame.reopenActiveFile(active);
    step();
    frame.setInitialOpenDone();
    if (!frame.isRepair()) await frame.preloadReferencedFiles();
  } catch (error) {
    if (error instanceof StartupCancelled) return;
    console.error("Failed to initialize app state:", error);
    frame.pauseSaving();
    if (!ready) {
      frame.applyLoaded({ kind: "none", data: null, envelope: null, revision: null }, null);
      frame.markReady();
    }
    frame.showLeftSidebar();
    frame.setInitialOpenDone();
  }
}
