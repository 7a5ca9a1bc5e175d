import { invokeShell, transformCallback, unregisterCallback } from "./core";

/** Who receives an event, or whose events a listener hears. */
export type NativeEventTarget =
  | { kind: "Any" }
  | { kind: "AnyLabel"; label: string }
  | { kind: "Window"; label: string }
  | { kind: "Webview"; label: string };

/** What a listener receives: the event's name, the listener's id and the payload. */
export interface NativeEvent<T> {
  event: string;
  id: number;
  payload: T;
  /** Who sent it: "core", or the label of the web view that emitted it. */
  source?: string;
}

export type EventHandler<T> = (event: NativeEvent<T>) => void;

/** Stops listening: the handler is removed at once, then the shell is told. */
export type UnlistenFn = () => Promise<void>;

export interface ListenOptions {
  target?: NativeEventTarget;
}

const ANY: NativeEventTarget = { kind: "Any" };

/**
 * The shell's listening protocol, used inside the platform layer only: the
 * interface listens through `listenNativeEvent` (platform/nativeEvents.ts).
 * Stopping rejects when the shell cannot remove the listener.
 */
export async function listen<T>(event: string, handler: EventHandler<T>, options: ListenOptions = {}): Promise<UnlistenFn> {
  const handlerId = transformCallback<NativeEvent<T>>(handler);
  let eventId: unknown;
  try {
    eventId = await invokeShell("plugin:event|listen", { event, target: options.target ?? ANY, handler: handlerId });
  } catch (error) {
    release(event, handlerId);
    throw error;
  }
  let stopped = false;
  return async () => {
    if (stopped) return;
    stopped = true;
    release(event, handlerId);
    await invokeShell("plugin:event|unlisten", { event, eventId });
  };
}

// A broken callback table must neither hide the caller's error nor keep the
// shell's listener alive, so its failure is logged and the caller goes on.
function release(event: string, handlerId: number): void {
  try {
    unregisterCallback(handlerId);
  } catch (error) {
    console.error(`Failed to release native event callback for ${event}.`, error);
  }
}

export function emitTo(target: NativeEventTarget, event: string, payload?: unknown): Promise<void> {
  return invokeShell("plugin:event|emit_to", { target, event, payload: payload ?? null }).then(() => undefined);
}
