// The document set as the views see it, and the pure steps that change it.
import { EMPTY_HISTORY, type ActivationHistory } from "./history";
import type { DocumentData, Disposition, OpenEntry } from "./types";

export interface PendingUnlock {
  path: string;
  disposition: Disposition;
}

export interface DocumentSetState {
  openFiles: readonly OpenEntry[];
  activeFile: string | null;
  /** The current document's text as the editor shows it. */
  content: string;
  /** Metadata of every document loaded so far, open or not. */
  fileDataMap: Readonly<Record<string, DocumentData>>;
  selectedPaths: ReadonlySet<string>;
  lastClickedPath: string | null;
  history: ActivationHistory;
  /** The document current before the last switch (for the toggle-last-file command). */
  previousActivePath: string | null;
  pendingUnlock: PendingUnlock | null;
  /** The document asked for while it is read or made, until it is current or the request ends. */
  opening: string | null;
  /**
   * Documents that went on in a conflict copy after their file changed
   * outside: the copy's path to the original's. The editor says so while a
   * copy is current.
   */
  conflictCopies: Readonly<Record<string, string>>;
}

export const INITIAL_DOCUMENT_SET: DocumentSetState = {
  openFiles: [],
  activeFile: null,
  content: "",
  fileDataMap: {},
  selectedPaths: new Set(),
  lastClickedPath: null,
  history: EMPTY_HISTORY,
  previousActivePath: null,
  pendingUnlock: null,
  opening: null,
  conflictCopies: {},
};

export function selectOnly(state: DocumentSetState, path: string | null): DocumentSetState {
  return { ...state, selectedPaths: new Set(path === null ? [] : [path]) };
}

/** The open list with `entry` as the only one, or added or updated in place. */
export function withOpenEntry(openFiles: readonly OpenEntry[], entry: OpenEntry, disposition: Disposition): OpenEntry[] {
  if (disposition === "replace-open-set") return [entry];
  const index = openFiles.findIndex((open) => open.path === entry.path);
  if (index < 0) return [...openFiles, entry];
  return openFiles.map((open, i) => (i === index ? entry : open));
}

/** Updates the open entry of `path`, if there is one. */
export function patchOpenEntry(state: DocumentSetState, path: string, patch: Partial<OpenEntry>): DocumentSetState {
  if (!state.openFiles.some((open) => open.path === path)) return state;
  return { ...state, openFiles: state.openFiles.map((open) => (open.path === path ? { ...open, ...patch } : open)) };
}

/** A document now lives at `to`: every place that named `from` names `to`. */
export function followMovedDocument(state: DocumentSetState, from: string, to: string, name: string): DocumentSetState {
  const { [from]: data, ...fileDataMap } = state.fileDataMap;
  return {
    ...state,
    openFiles: state.openFiles.map((open) => (open.path === from ? { ...open, path: to, name } : open)),
    activeFile: state.activeFile === from ? to : state.activeFile,
    fileDataMap: data ? { ...fileDataMap, [to]: { ...data, filePath: to } } : fileDataMap,
    selectedPaths: new Set([...state.selectedPaths].map((path) => (path === from ? to : path))),
  };
}
