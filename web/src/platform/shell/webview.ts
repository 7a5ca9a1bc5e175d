import { listen, type NativeEvent, type UnlistenFn } from "./event";
import { requireInternals } from "./internals";

/** Pointer position in physical pixels. */
export interface PhysicalPosition {
  x: number;
  y: number;
}

export type DragDropEvent =
  | { type: "enter"; paths: string[]; position?: PhysicalPosition }
  | { type: "over"; position?: PhysicalPosition }
  | { type: "drop"; paths: string[]; position?: PhysicalPosition }
  | { type: "leave" };

interface DragPayload {
  paths?: string[];
  position?: PhysicalPosition;
}

const DRAG_EVENTS = {
  "velmar://drag-enter": (p: DragPayload): DragDropEvent => ({ type: "enter", paths: p.paths ?? [], position: p.position }),
  "velmar://drag-over": (p: DragPayload): DragDropEvent => ({ type: "over", position: p.position }),
  "velmar://drag-drop": (p: DragPayload): DragDropEvent => ({ type: "drop", paths: p.paths ?? [], position: p.position }),
  "velmar://drag-leave": (): DragDropEvent => ({ type: "leave" }),
} as const;

export class NativeWebview {
  constructor(readonly label: string) {}

  /**
   * One typed stream of the web view's four drag-and-drop events. Either all
   * four subscriptions are made or none stays: on a failure the others are
   * removed and the first failure is thrown. Events pass only once all four exist.
   */
  async onDragDropEvent(handler: (event: NativeEvent<DragDropEvent>) => void): Promise<UnlistenFn> {
    let ready = false;
    const target = { kind: "Webview", label: this.label } as const;
    const attempts = await Promise.allSettled(
      Object.entries(DRAG_EVENTS).map(([name, toEvent]) =>
        listen<DragPayload | null>(
          name,
          (received) => {
            if (ready) handler({ ...received, payload: toEvent(received.payload ?? {}) });
          },
          { target },
        ),
      ),
    );
    const stops = attempts.flatMap((a) => (a.status === "fulfilled" ? [a.value] : []));
    const failure = attempts.find((a): a is PromiseRejectedResult => a.status === "rejected");
    const stopAll = async () => {
      const results = await Promise.allSettled(stops.map((stop) => stop()));
      const failed = results.find((r): r is PromiseRejectedResult => r.status === "rejected");
      if (failed) throw failed.reason;
    };
    if (failure) {
      await stopAll().catch((error: unknown) => console.error("Velmar shell: removing partial drag-and-drop listeners failed:", error));
      throw failure.reason;
    }
    ready = true;
    return stopAll;
  }
}

/** The page's own web view; throws outside the shell. */
export function getCurrentWebview(): NativeWebview {
  return new NativeWebview(requireInternals().metadata.currentWebview.label);
}
