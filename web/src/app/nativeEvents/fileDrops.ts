// Always-on subscription to files dragged in from the system.
import type { DragDropEvent } from "../../platform/shell";
import { createDropTracker, type DropTrackerDeps } from "./dropTarget";

export const DROPS_UNAVAILABLE = "File dropping is unavailable until Velmar is restarted.";

export interface FileDropsDeps extends DropTrackerDeps {
  onDragDrop(handler: (event: DragDropEvent) => void): Promise<() => unknown>;
  showErrorToast(text: string): void;
  log?(message: string, error: unknown): void;
}

/** Subscribes; the returned function unsubscribes, also when subscribing is still under way. */
export function startFileDrops(deps: FileDropsDeps): () => void {
  let stopped = false;
  let stop: (() => unknown) | undefined;
  const track = createDropTracker(deps);
  deps
    .onDragDrop((event) => {
      if (!stopped) track(event);
    })
    .then(
      (unsubscribe) => {
        if (stopped) void unsubscribe();
        else stop = unsubscribe;
      },
      (error: unknown) => {
        (deps.log ?? console.error)("Failed to listen for native resource drops:", error);
        deps.showErrorToast(DROPS_UNAVAILABLE);
      },
    );
  return () => {
    stopped = true;
    void stop?.();
  };
}
