import { useSyncExternalStore } from "react";
import type { DocumentSet } from "./documentSet";
import type { DocumentSetState } from "./documentSetState";

/** The document set's state, re-rendering on every change. */
export function useDocumentSetState(set: DocumentSet): DocumentSetState {
  return useSyncExternalStore(set.state.subscribe, set.state.get);
}
