// The interface's own listener for native events, shared by both pages. Unlike
// the page library's `listen`, stopping never fails: its failures are logged.
import { hasNativeCallbacks, invokeShell, transformCallback, unregisterCallback, type NativeEventTarget, type NativeEvent } from "./shell";

export const NATIVE_CALLBACKS_UNAVAILABLE = "Native event callbacks are unavailable outside the Velmar desktop app.";

export async function listenNativeEvent<T>(
  event: string,
  handler: (event: NativeEvent<T>) => void,
  target: NativeEventTarget = { kind: "Any" },
): Promise<() => void> {
  if (!hasNativeCallbacks()) throw new Error(NATIVE_CALLBACKS_UNAVAILABLE);
  const handlerId = transformCallback<NativeEvent<T>>(handler);
  let eventId: unknown;
  try {
    eventId = await invokeShell("plugin:event|listen", { event, target, handler: handlerId });
  } catch (error) {
    release(event, handlerId);
    throw error;
  }
  let stopped = false;
  return () => {
    if (stopped) return;
    stopped = true;
    release(event, handlerId);
    invokeShell("plugin:event|unlisten", { event, eventId }).catch((error: unknown) =>
      console.error(`Failed to remove native event listener for ${event}.`, error),
    );
  };
}

function release(event: string, handlerId: number): void {
  try {
    unregisterCallback(handlerId);
  } catch (error) {
    console.error(`Failed to release native event callback for ${event}.`, error);
  }
}
