// The one way the interface listens to native events, shared by both pages.
// Stopping never fails the caller: a listener the shell cannot remove is logged.
import { hasNativeCallbacks, type NativeEventTarget, type NativeEvent } from "./shell";
import { listen } from "./shell/event";

export const NATIVE_CALLBACKS_UNAVAILABLE = "Native event callbacks are unavailable outside the Velmar desktop app.";

/** Stops listening: the handler is dropped at once; the returned function may be called any number of times. */
export type StopListening = () => void;

export async function listenNativeEvent<T>(
  event: string,
  handler: (event: NativeEvent<T>) => void,
  target: NativeEventTarget = { kind: "Any" },
): Promise<StopListening> {
  if (!hasNativeCallbacks()) throw new Error(NATIVE_CALLBACKS_UNAVAILABLE);
  const unlisten = await listen<T>(event, handler, { target });
  return () => {
    unlisten().catch((error: unknown) => console.error(`Failed to remove native event listener for ${event}.`, error));
  };
}
