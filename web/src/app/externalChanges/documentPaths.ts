// The document set's view of paths that moved or went away outside Velmar.
import { basename, isSameOrUnder, remapUnder, underAnyOf } from "../../platform/paths";
import type { DocumentSetState } from "../../stores/activation";
import { compactHistory } from "../../ui";

const remapKeys = <T>(record: Readonly<Record<string, T>>, move: (path: string) => string, value: (path: string, item: T) => T = (_p, item) => item) =>
  Object.fromEntries(Object.entries(record).map(([path, item]) => [move(path), value(move(path), item)]));

/** Every path at or under `from` now lives under `to`. */
export function remappedDocuments(state: DocumentSetState, from: string, to: string): DocumentSetState {
  const move = (path: string) => remapUnder(path, from, to);
  const moveOrNull = (path: string | null) => (path === null ? null : move(path));
  return {
    ...state,
    openFiles: state.openFiles.map((open) => (isSameOrUnder(open.path, from) ? { ...open, path: move(open.path), name: basename(move(open.path)) } : open)),
    activeFile: moveOrNull(state.activeFile),
    fileDataMap: remapKeys(state.fileDataMap, move, (path, data) => ({ ...data, filePath: path })),
    selectedPaths: new Set([...state.selectedPaths].map(move)),
    lastClickedPath: moveOrNull(state.lastClickedPath),
    history: { ...compactHistory(state.history.entries.map(move), state.history.index), skipOnce: moveOrNull(state.history.skipOnce) },
    previousActivePath: moveOrNull(state.previousActivePath),
    pendingUnlock: state.pendingUnlock ? { ...state.pendingUnlock, path: move(state.pendingUnlock.path) } : null,
    conflictCopies: Object.fromEntries(Object.entries(state.conflictCopies).map(([copy, original]) => [move(copy), move(original)])),
  };
}

/** Every path at or under `gone` (one or many) is forgotten; the current document falls back to the last one still open. */
export function withoutDocuments(state: DocumentSetState, gone: string | readonly string[]): DocumentSetState {
  const under = underAnyOf(typeof gone === "string" ? [gone] : gone);
  const kept = (path: string | null) => path !== null && !under(path);
  const openFiles = state.openFiles.filter((open) => kept(open.path));
  const activeFile = kept(state.activeFile) ? state.activeFile : (openFiles.at(-1)?.path ?? null);
  return {
    ...state,
    openFiles,
    activeFile,
    content: activeFile === state.activeFile ? state.content : (openFiles.at(-1)?.content ?? ""),
    fileDataMap: Object.fromEntries(Object.entries(state.fileDataMap).filter(([path]) => kept(path))),
    selectedPaths: new Set([...state.selectedPaths].filter((path) => kept(path))),
    lastClickedPath: kept(state.lastClickedPath) ? state.lastClickedPath : null,
    history: {
      ...compactHistory(state.history.entries.map((path) => (kept(path) ? path : null)), state.history.index),
      skipOnce: kept(state.history.skipOnce) ? state.history.skipOnce : null,
    },
    previousActivePath: kept(state.previousActivePath) ? state.previousActivePath : null,
    pendingUnlock: state.pendingUnlock && kept(state.pendingUnlock.path) ? state.pendingUnlock : null,
  };
}
