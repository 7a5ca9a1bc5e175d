// Folder and Project views leave out documents that hold nothing but white
// space unless "Show empty files" is on. The current document always stays,
// and one whose text is not known yet stays until it is.
import { useEffect, useRef, useState } from "react";
import type { BatchOptions } from "../stores/activation";

export const EMPTY_CHECK_CONCURRENCY = 4;

export function withoutEmptyDocuments(paths: readonly string[], activeFile: string | null, bodyOf: (path: string) => string | undefined): readonly string[] {
  const kept = paths.filter((path) => {
    if (path === activeFile) return true;
    const body = bodyOf(path);
    return body === undefined || /\S/.test(body);
  });
  return kept.length === paths.length ? paths : kept;
}

export interface EmptyCheckSources {
  getBodyByPath(path: string): string | undefined;
  subscribe(listener: () => void): () => void;
  loadDocumentDataBatch(paths: readonly string[], options: BatchOptions): Promise<unknown>;
}

/** The view's documents as shown: texts not known yet are read four at a time, and the list follows the texts. */
export function useWithoutEmptyDocuments(paths: readonly string[], activeFile: string | null, showEmpty: boolean, sources: EmptyCheckSources): readonly string[] {
  const shown = showEmpty ? paths : withoutEmptyDocuments(paths, activeFile, (path) => sources.getBodyByPath(path));
  const [, redraw] = useState(0);
  const key = paths.join("\n");
  const shownKey = useRef("");
  shownKey.current = shown.join("\n");
  useEffect(() => {
    if (showEmpty) return;
    // A store change redraws only when it changes which documents show (typing changes none).
    const update = () => {
      if (withoutEmptyDocuments(paths, activeFile, (path) => sources.getBodyByPath(path)).join("\n") !== shownKey.current) redraw((n) => n + 1);
    };
    const stop = sources.subscribe(update);
    const unknown = paths.filter((path) => path !== activeFile && sources.getBodyByPath(path) === undefined);
    if (unknown.length > 0) {
      void sources
        .loadDocumentDataBatch(unknown, { concurrency: EMPTY_CHECK_CONCURRENCY, onError: (path, error) => console.error("View: could not read", path, error) })
        .then(update);
    }
    return stop;
  }, [key, activeFile, showEmpty, sources]);
  return shown;
}
