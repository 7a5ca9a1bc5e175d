// Puts the outside-change handling together over the frame's services: the
// watched set follows the settings and the open documents, events reach the
// handler, and conflicts reach the dialog.
import { asNativeError, type NativeClient } from "../../platform/native";
import { basename, isSameOrUnder, underAnyOf } from "../../platform/paths";
import { findNode, insertAfter, keepOpenStateMeanwhile } from "../../model/libraryTree";
import type { DocumentSet } from "../../stores/activation";
import { remappedSidebarKeys } from "../../stores/sidebar";
import type { DocumentStore, OpenDocumentCoordinator } from "../../stores/documentStore";
import type { FileTreeNode } from "../../model/appState";
import { withArrivedDocuments, type Group } from "../../model/projectLayout";
import type { ActionRegistry } from "../actionRegistry";
import type { FrameData } from "../applyLoadedState";
import { CHANGED_FOLDER_REFRESH_FAILED, refreshLibraryTree } from "../libraryTree";
import { forgottenPaths } from "../fileOperations/forget";
import { createConflictPreserver } from "../externalChange";
import { ConflictCenter } from "./conflicts";
import { remappedDocuments, withoutDocuments } from "./documentPaths";
import { ExternalChanges } from "./externalChanges";
import { OwnMoves } from "./ownMoves";
import { watchedSet } from "./watchedSet";
import { Watching } from "./watching";

export interface ExternalChangesFrame {
  client: NativeClient;
  store: DocumentStore;
  coordinator: OpenDocumentCoordinator;
  documents: DocumentSet;
  registry: ActionRegistry;
  settings: { get(): FrameData; update(change: (current: FrameData) => FrameData): void; subscribe(listener: () => void): () => void };
  /** Changes saved keys and schedules the app state's save. */
  updateSettings(patch: FrameData): void;
  inRepair(): boolean;
  showErrorToast(text: string): void;
  showDoneToast(text: string): void;
  showEditor(): void;
}

const pathsOf = (value: unknown): string[] =>
  Array.isArray(value) ? value.flatMap((item) => (typeof item === "string" ? [item] : typeof item?.path === "string" ? [item.path as string] : [])) : [];

/** The paths the frame watches now. */
export function currentWatchedSet(settings: FrameData, documents: DocumentSet): string[] {
  const tree = (Array.isArray(settings.fileTree) ? settings.fileTree : []) as FileTreeNode[];
  const { openFiles, activeFile } = documents.state.get();
  return watchedSet({
    libraryFolder: typeof settings.homeFolder === "string" && settings.homeFolder !== "" ? settings.homeFolder : null,
    treeFolders: tree.filter((node) => node.type === "folder").map((node) => node.path),
    standaloneFiles: [
      ...openFiles.map((open) => open.path),
      ...(activeFile === null ? [] : [activeFile]),
      ...tree.filter((node) => node.type === "file").map((node) => node.path),
      ...pathsOf(settings.nextFiles),
    ],
  });
}

/**
 * The watched set, worked out again only when what it is made of changed:
 * the settings change with every list edit and the documents with every
 * keystroke, while the set walks every entry at the tree's top level.
 */
export function followWatchedSet(): (settings: FrameData, documents: DocumentSet) => string[] {
  let inputs: readonly unknown[] = [];
  let last: string[] = [];
  return (settings, documents) => {
    const { openFiles, activeFile } = documents.state.get();
    const now = [settings.fileTree, settings.homeFolder, settings.nextFiles, openFiles.map((open) => open.path).join("\n"), activeFile];
    if (now.every((value, index) => value === inputs[index])) return last;
    inputs = now;
    last = currentWatchedSet(settings, documents);
    return last;
  };
}

export interface ExternalChangesBinding {
  conflicts: ConflictCenter;
  changes: ExternalChanges;
  ownMoves: OwnMoves;
  watching: Watching;
  /** Starts the watches (not in repair); the returned function stops everything. */
  start(): () => void;
}

export function bindExternalChanges(frame: ExternalChangesFrame): ExternalChangesBinding {
  const { client, store, documents } = frame;
  const ownMoves = new OwnMoves();
  const activate = async (path: string) => {
    const result = await documents.requestDocumentActivation({ path, source: "os", disposition: "add-to-open-set" });
    if (result.status !== "activated") return false;
    frame.showEditor();
    return true;
  };
  const conflicts = new ConflictCenter({
    store,
    preserve: createConflictPreserver({
      findIdByPath: (path) => store.findIdByPath(path),
      continueInCopy: (id, reserve, moved) => store.continueInCopy(id, reserve, moved),
      createTextFileExclusive: async (path, contents) => (await client.createTextFileExclusive(path, contents)).revision,
      followConflictCopy: (original, copy) => {
        documents.followConflictCopy(original, copy);
        // The copy is listed right after its original, where the user looks for it.
        const tree = (Array.isArray(frame.settings.get().fileTree) ? frame.settings.get().fileTree : []) as FileTreeNode[];
        const placed = insertAfter(tree, original, { name: basename(copy), path: copy, type: "file" });
        if (placed.length > 0 && findNode(placed, copy) !== null) frame.updateSettings({ fileTree: placed });
      },
    }),
    readRevision: async (path) => {
      try {
        return await client.readTextRevision(path);
      } catch (error) {
        if (asNativeError(error).code === "missing") return null;
        throw error;
      }
    },
    writeOver: async (path, contents, revision) => void (await client.writeTextSnapshot(path, contents, { kind: "match", revision })),
    activate,
    refreshViews: (id) => documents.refreshViews(id),
    showErrorToast: (text) => frame.showErrorToast(text),
    showDoneToast: (text) => frame.showDoneToast(text),
    errorCode: (error) => asNativeError(error).code,
  });
  // Every place that names a path follows it to its new place: after a rename seen by the watcher, and
  // after the page's own moves (where the store has already followed, so its step finds nothing left).
  const remapEverywhere = (moves: readonly (readonly [from: string, to: string])[]) => {
    let settings = frame.settings.get();
    let saved: FrameData = {};
    for (const [from, to] of moves) {
      try {
        store.remapPrefixAfterExternalRename(from, to);
      } catch (error) {
        console.error("Failed to follow a renamed file:", error);
        continue;
      }
      frame.coordinator.remapPaths(from, to);
      documents.state.update((state) => remappedDocuments(state, from, to));
      documents.remapPendingPaths(from, to);
      client.remapPath(from, to);
      // The tree, Next, Folders, the planner, boards and pins name it by path too: one settings change for all the moves.
      const changed = remappedSidebarKeys(settings, from, to);
      settings = { ...settings, ...changed };
      saved = { ...saved, ...changed };
    }
    if (Object.keys(saved).length > 0) frame.updateSettings(saved);
  };
  frame.registry.bind("applyPathRemap", (from: string, to: string) => remapEverywhere([[from, to]]));
  const changes = new ExternalChanges({
    inRepair: () => frame.inRepair(),
    isRecentWrite: (path) => client.isRecentWrite(path),
    store,
    readRevision: (path) => client.readTextRevision(path),
    findGonePaths: (paths) => client.findGonePaths(paths),
    conflicts,
    ownMoves,
    refreshViews: (id) => documents.refreshViews(id),
    remapEverywhere,
    forgetEverywhere: (paths) => {
      frame.coordinator.removePaths(paths);
      const gone = underAnyOf(paths);
      for (const doc of store.list()) if (gone(doc.path)) store.unload(doc.id);
      documents.state.update((state) => withoutDocuments(state, paths));
      for (const path of paths) {
        documents.discardPathPrefix(path);
        client.forgetPath(path);
      }
      // No row, Folder, planner day or card keeps offering them: one change of the settings for the batch.
      const saved = forgottenPaths(frame.settings.get(), paths);
      if (Object.keys(saved).length > 0) frame.updateSettings(saved);
    },
    refreshTree: async (paths) => {
      const before = frame.settings.get();
      const groups = Array.isArray(before.fileGroups) ? (before.fileGroups as Group[]) : [];
      const joined = withArrivedDocuments(groups, paths);
      if (joined !== groups) frame.updateSettings({ fileGroups: joined });
      const settings = frame.settings.get();
      const library = typeof settings.homeFolder === "string" && settings.homeFolder !== "" ? settings.homeFolder : null;
      const tree = await refreshLibraryTree(client, library, settings.fileTree, CHANGED_FOLDER_REFRESH_FAILED);
      if (tree) frame.settings.update((s) => ({ ...s, fileTree: keepOpenStateMeanwhile(tree, Array.isArray(s.fileTree) ? (s.fileTree as FileTreeNode[]) : []) }));
    },
    adoptMarker: (path) => frame.registry.call("adoptExternalMarker", path),
    showErrorToast: (text) => frame.showErrorToast(text),
    routeReloadError: (error, path) => documents.routeDocumentError(error, path, "open"),
  });
  const watching = new Watching({
    watch: (paths, onEvent) => client.watch(paths, onEvent, { recursive: true }),
    isMissing: (error) => asNativeError(error).code === "missing",
    onEvents: (events) => changes.handleWatchEvents(events),
    // Clean documents only: checking an edited one would pause and restart its autosave, and its next
    // save meets any outside change anyway.
    rescan: (paths) => {
      for (const doc of store.list()) {
        if (doc.localVersion === doc.persistedVersion && paths.some((path) => isSameOrUnder(doc.path, path))) void changes.handleChanged(doc.path);
      }
    },
    showNotice: (text) => frame.showErrorToast(text),
  });
  return {
    conflicts,
    changes,
    ownMoves,
    watching,
    start() {
      // Runs inside the cells' notifications: it must never throw into the change that notified it.
      const watched = followWatchedSet();
      let shown: string[] | null = null;
      const follow = () => {
        try {
          if (frame.inRepair()) {
            shown = null;
            watching.stop();
            return;
          }
          const paths = watched(frame.settings.get(), documents);
          if (paths === shown) return;
          shown = paths;
          void watching.update(paths);
        } catch (error) {
          console.error("Watch error:", error);
        }
      };
      const stops = [frame.settings.subscribe(follow), documents.state.subscribe(follow)];
      follow();
      return () => {
        for (const stop of stops) stop();
        watching.stop();
        changes.stop();
      };
    },
  };
}
