// One run manager per document store: every chat view of a window shares
// the queue, its two execution slots and its streams.
import type { DocumentStore } from "../documentStore";
import { ChatRunManager, type ChatRunDeps } from "./chatRunManager";

const managers = new WeakMap<DocumentStore, ChatRunManager>();

/** The manager of `store`, made from `deps` on first use; later calls get the same one. */
export function chatRunManager(store: DocumentStore, deps: () => ChatRunDeps): ChatRunManager {
  let manager = managers.get(store);
  if (!manager) {
    manager = new ChatRunManager(deps());
    managers.set(store, manager);
  }
  return manager;
}
