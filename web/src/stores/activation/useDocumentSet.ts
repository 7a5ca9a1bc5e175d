import { useRef, useSyncExternalStore } from "react";
import type { DocumentSet } from "./documentSet";
import type { DocumentSetState } from "./documentSetState";
import type { OpenEntry } from "./types";

/**
 * The document set as the frame's views draw it: everything but the texts
 * being typed, which change with every key. Components that show the text
 * read it with `useDocumentText`, so a key press re-renders only them, not the
 * whole frame (that took tens of milliseconds per key in a long document).
 */
export type DocumentSetView = Omit<DocumentSetState, "content" | "openFiles"> & {
  openFiles: readonly Omit<OpenEntry, "content">[];
};

/** Whether `next` differs from `shown` only in the current text or the texts of open entries. */
export function onlyTextsDiffer(shown: DocumentSetState, next: DocumentSetState): boolean {
  if (shown === next) return true;
  for (const key of Object.keys(next) as (keyof DocumentSetState)[]) {
    if (key !== "content" && key !== "openFiles" && shown[key] !== next[key]) return false;
  }
  if (shown.openFiles === next.openFiles) return true;
  if (shown.openFiles.length !== next.openFiles.length) return false;
  return next.openFiles.every((entry, index) => {
    const before = shown.openFiles[index]!;
    return entry === before || (entry.path === before.path && entry.name === before.name && entry.modified === before.modified);
  });
}

/** The document set's state, re-rendering on every change but typing. */
export function useDocumentSetView(set: Pick<DocumentSet, "state">): DocumentSetView {
  const shown = useRef<DocumentSetState | null>(null);
  return useSyncExternalStore(set.state.subscribe, () => {
    const next = set.state.get();
    if (shown.current === null || !onlyTextsDiffer(shown.current, next)) shown.current = next;
    return shown.current;
  });
}

/** The current document's text, re-rendering on every change of it. */
export function useDocumentText(set: Pick<DocumentSet, "state">): string {
  return useSyncExternalStore(set.state.subscribe, () => set.state.get().content);
}

/**
 * A text to read and hear about. `version` is the same value for as long as the
 * text is unchanged (it may change with the text unchanged): a long text need
 * not be compared with itself to tell that nothing changed.
 */
export interface VersionedText {
  read(): string;
  subscribe(listener: () => void): () => void;
  version(): unknown;
}

const textSources = new WeakMap<Pick<DocumentSet, "state">, VersionedText>();

/** The current document's text as a source to read and hear about, the same object for the same set. */
export function documentTextSource(set: Pick<DocumentSet, "state">): VersionedText {
  let source = textSources.get(set);
  if (!source) {
    // The state is a new object at every change of it.
    source = { read: () => set.state.get().content, subscribe: (listener) => set.state.subscribe(listener), version: () => set.state.get() };
    textSources.set(set, source);
  }
  return source;
}
