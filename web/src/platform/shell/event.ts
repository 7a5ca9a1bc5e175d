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

export async function listen<T>(event: string, handler: EventHandler<T>, options: ListenOptions = {}): Promise<UnlistenFn> {
  const handlerId = transformCallback<NativeEvent<T>>(handler);
  let eventId: unknown;
  try {
    eventId = await invokeShell("plugin:event|listen", { event, target: options.target ?? ANY, handler: handlerId });
  } catch (error) {
    unregisterCallback(handlerId);
    throw error;
  }
  let stopped = false;
  return async () => {
    if (stopped) return;
    stopped = true;
    unregisterCallback(handlerId);
    await invokeShell("plugin:event|unlisten", { event, eventId });
  };
}

/** Like `listen`, but stops after the first event. */
export async function once<T>(event: string, handler: EventHandler<T>, options: ListenOptions = {}): Promise<UnlistenFn> {
  let fired = false;
  let unlisten: UnlistenFn | undefined;
  const stop = () => {
    void unlisten?.().catch((error: unknown) => console.error(`Velmar shell: stopping the one-time listener for ${event} failed:`, error));
  };
  unlisten = await listen<T>(
    event,
    (received) => {
      if (fired) return;
      fired = true;
      handler(received);
      stop();
    },
    options,
  );
  // The event may have arrived before the shell's answer did.
  if (fired) stop();
  return unlisten;
}

export function emitTo(target: NativeEventTarget, event: string, payload?: unknown): Promise<void> {
  return invokeShell("plugin:event|emit_to", { target, event, payload: payload ?? null }).then(() => undefined);
}
