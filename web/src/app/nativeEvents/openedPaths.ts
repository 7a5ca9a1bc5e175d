// Files the system asked the app to open (command line, second launch, file
// manager): the core queues them, the page takes and opens them in order.
import type { PendingOpenPaths } from "../../platform/native/nativeClient";
import { subscribeEvents, type Listen } from "./subscription";

export const OPEN_PATHS_EVENT = "open-paths-requested";
export const OPEN_REQUEST_FAILED = "Velmar received a file-open request but could not open the file.";

export function droppedOpenRequestsText(dropped: number): string {
  return dropped === 1
    ? "One OS file-open request was dropped because the queue was full."
    : `${dropped} OS file-open requests were dropped because the queue was full.`;
}

export interface OpenedPathsDeps {
  takePendingOpenPaths(): Promise<PendingOpenPaths>;
  /** Opens one path as the system asked (source `os`), resolving when it is done. */
  activate(path: string): Promise<unknown>;
  showErrorToast(text: string): void;
  /** Repair mode: nothing is taken or opened. */
  inRepair(): boolean;
  /**
   * Settles once start-up has reopened the last session's document. Paths
   * are taken only then, so a document the system asked for is always
   * activated after that one and stays current, whichever finishes first.
   */
  initialOpenDone?: Promise<unknown>;
  listen?: Listen;
  log?(message: string, error: unknown): void;
}

/**
 * Takes the queue once the listener exists (so paths queued before the page
 * was ready open at once) and again on every event. Steps never overlap.
 * The returned function ends it; a running step stops before its next path.
 */
export function startOpenedPaths(deps: OpenedPathsDeps): () => void {
  const log = deps.log ?? console.error;
  let ended = false;
  let chain: Promise<unknown> = (deps.initialOpenDone ?? Promise.resolve()).catch(() => undefined);
  const halted = () => ended || deps.inRepair();

  const step = async () => {
    if (halted()) return;
    const { paths, dropped } = await deps.takePendingOpenPaths();
    if (dropped > 0) deps.showErrorToast(droppedOpenRequestsText(dropped));
    for (const path of paths) {
      if (halted()) return;
      // One path that fails to open must not lose the others already taken.
      await deps.activate(path).catch(failed);
    }
  };
  const failed = (error: unknown) => {
    log("Failed to activate an OS-opened file:", error);
    deps.showErrorToast(OPEN_REQUEST_FAILED);
  };
  const queueStep = () => {
    chain = chain.then(step).catch(failed);
  };

  const stop = subscribeEvents(
    [
      {
        event: OPEN_PATHS_EVENT,
        handler: queueStep,
        failureMessage: "Failed to listen for OS-opened files:",
        // Failed or not, the paths already queued are taken.
        onRegistered: () => {
          if (!ended) queueStep();
        },
      },
    ],
    deps.listen,
    log,
  );
  return () => {
    ended = true;
    stop();
  };
}
