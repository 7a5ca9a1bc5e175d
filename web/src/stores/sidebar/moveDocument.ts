// Moving or renaming a document on disk: pending edits are written first,
// the move keeps its entry token, and the open document, the store and the
// sidebar's saved lists follow the new path.
import { displayName, type DocumentSet } from "../activation";
import { followMovedDocument } from "../activation/documentSetState";
import type { DocumentStore } from "../documentStore";
import { basename, joinPath, parentPath } from "../../platform/paths";
import { findNode, moveNode } from "../../model/libraryTree";
import type { FileTreeNode } from "../../model/appState";
import { remappedSavedPaths } from "../../model/pathRemap";
import { asNativeError } from "../../platform/native";
import { platformWords } from "../../platform/platformWords";

export const RENAME_FAILED = "Couldn't rename because pending changes could not be saved or the destination changed.";
export const MOVE_TAKEN = "Couldn't move the item because the destination already contains that name.";
export const MOVE_FAILED = "Couldn't move the item. Pending changes may need attention, or the destination is unavailable.";

export const RESOURCES_MOVE_TOGETHER =
  `Move documents with resource folders within the Velmar folder or between Folders. To move them elsewhere, move the document and its resource folder together in the ${platformWords.fileManager}.`;

/** A plain move or rename of a document with a Resources folder: it would leave the folder behind under the old name. */
export class ResourcesMoveTogether extends Error {
  constructor() {
    super(RESOURCES_MOVE_TOGETHER);
  }
}

/** What a failed move says: a taken name is named as such, a refused one why. */
export const moveFailure = (error: unknown): string =>
  error instanceof ResourcesMoveTogether ? error.message : asNativeError(error).code === "already_exists" ? MOVE_TAKEN : MOVE_FAILED;

const MARKDOWN = /\.(md|markdown)$/i;

/** Whether `path` is a Markdown document with a Resources folder, which only a layout relocation moves along. */
export async function movesWithResources(deps: Pick<RelocateDeps, "hasResourceFolder">, path: string): Promise<boolean> {
  return MARKDOWN.test(path) && (await deps.hasResourceFolder(path));
}

/** The store's barrier: pending edits written before, records following after. */
export type MoveBarrierStore = Pick<
  DocumentStore,
  "beginExternalPathBarrier" | "flushExternalPathBarrier" | "remapExternalPathBarrier" | "releaseExternalPathBarrier"
>;

export interface RelocateDeps {
  documents: DocumentSet;
  store: MoveBarrierStore;
  settings(): Record<string, unknown>;
  updateSettings(patch: Record<string, unknown>): void;
  /** Marks the move as the frame's own, so the watcher's report of it is not followed a second time. */
  noteOwnMove(from: string, to: string): void;
  /** Whether the Markdown document has a managed Resources folder, which only a layout relocation moves with it. */
  hasResourceFolder(path: string): Promise<boolean>;
}

export interface MoveDeps extends RelocateDeps {
  moveEntry(path: string, destinationPath: string): Promise<{ newPath: string }>;
}

/** The saved keys that name `from`, remapped to `to`, with the tree's row moved; only changed keys. */
export function remappedSidebarKeys(settings: Record<string, unknown>, from: string, to: string): Record<string, unknown> {
  const tree = (settings.fileTree ?? []) as FileTreeNode[];
  const saved = remappedSavedPaths(settings, from, to);
  return findNode(tree, from) === null && findNode(tree, to) === null ? saved : { fileTree: moveNode(tree, from, to), ...saved };
}

/** Moves `path` into `folder`; resolves to the new path, or null when there was nothing to do. */
export async function moveDocumentToFolder(deps: MoveDeps, path: string, folder: string): Promise<string | null> {
  if (parentPath(path) === folder || path === folder) return null;
  const destination = joinPath(folder, basename(path));
  return relocateDocument(deps, path, destination, () => deps.moveEntry(path, destination));
}

/** Runs the core's move or rename of `path` to `destination` behind the store's barrier; resolves to the new path. */
export async function relocateDocument(
  deps: RelocateDeps,
  path: string,
  destination: string,
  relocate: () => Promise<{ newPath: string }>,
): Promise<string> {
  const { documents, store } = deps;
  if (await movesWithResources(deps, path)) throw new ResourcesMoveTogether();
  const token = store.beginExternalPathBarrier(path);
  // The document set's barrier too: automation refuses to change a document that is moving.
  const ownBarrier = documents.beginPathBarrier(path);
  let newPath: string;
  try {
    await store.flushExternalPathBarrier(token);
    deps.noteOwnMove(path, destination);
    newPath = (await relocate()).newPath;
    store.remapExternalPathBarrier(token, newPath);
  } finally {
    store.releaseExternalPathBarrier(token);
    if (ownBarrier) documents.endPathBarrier(path);
  }
  documents.remapPendingPaths(path, newPath);
  documents.state.update((s) => followMovedDocument(s, path, newPath, displayName(newPath)));
  deps.updateSettings(remappedSidebarKeys(deps.settings(), path, newPath));
  return newPath;
}
