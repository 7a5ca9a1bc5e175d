// Views read the light snapshot, which changes only when something other
// than streamed text does; only the conversation on screen follows its
// reply's text as it streams.
import { useEffect, useSyncExternalStore } from "react";
import type { ChatJob, ChatRunManager, ChatRunSnapshot } from "./chatRunManager";

/** Mounts the manager for the calling view and returns its light snapshot. */
export function useChatRuns(manager: ChatRunManager): ChatRunSnapshot {
  useEffect(() => manager.mount(), [manager]);
  return useSyncExternalStore(
    (listener) => manager.subscribe(listener),
    () => manager.getShellSnapshot(),
  );
}

/** The latest job of one conversation document, with its streamed text. */
export function useConversationJob(manager: ChatRunManager, documentId: string | null): ChatJob | undefined {
  return useSyncExternalStore(
    (listener) => manager.subscribe(listener),
    () => (documentId === null ? undefined : manager.jobFor(documentId)),
  );
}
