// Listeners that belong to a running feature: stopping the feature removes
// them, even those whose registration is still under way.
import { listenNativeEvent } from "../../platform/nativeEvents";
import type { NativeEvent } from "../../platform/shell";
import { senderAllowed } from "./sender";

export type Listen = <T>(event: string, handler: (event: NativeEvent<T>) => void) => Promise<() => void>;

export interface EventSubscription {
  event: string;
  handler: (payload: unknown) => void;
  /** Logged with the error when the listener cannot be registered. */
  failureMessage?: string;
  /** Runs once registration has settled, whichever way. */
  onRegistered?: (ok: boolean) => void;
}

/** Registers every subscription; the returned function stops them all, now or as they arrive. */
export function subscribeEvents(
  subscriptions: readonly EventSubscription[],
  listen: Listen = listenNativeEvent,
  log: (message: string, error: unknown) => void = console.error,
): () => void {
  let stopped = false;
  const stops: (() => void)[] = [];
  for (const subscription of subscriptions) {
    listen<unknown>(subscription.event, (received) => {
      if (!stopped && senderAllowed(received)) subscription.handler(received.payload);
    }).then(
      (stop) => {
        if (stopped) stop();
        else stops.push(stop);
        subscription.onRegistered?.(true);
      },
      (error: unknown) => {
        log(subscription.failureMessage ?? `Failed to listen for ${subscription.event}:`, error);
        subscription.onRegistered?.(false);
      },
    );
  }
  return () => {
    if (stopped) return;
    stopped = true;
    for (const stop of stops.splice(0)) stop();
  };
}
