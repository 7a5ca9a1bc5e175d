// Any app page may emit events through the shell, so events that change saved
// settings, a document or what opens outside the app are taken only from the core.
import type { NativeEvent } from "../../platform/shell";

/**
 * The sender the shell names in an event record's `source`: "core", or the
 * label of the web view that emitted it. A record without one is not the core's.
 */
export const CORE_SENDER = "core";

export const CORE_ONLY_EVENTS: ReadonlySet<string> = new Set([
  "browser://trust-app",
  "browser://add-resource",
  "browser://clip",
  "browser://project-page",
  "browser://open-external",
  "browser://state",
  "browser://quick-link",
  "browser://incoming-url",
]);

export function isFromCore(event: NativeEvent<unknown>): boolean {
  return event.source === CORE_SENDER;
}

/** Whether the frame may act on this event given who sent it. */
export function senderAllowed(event: NativeEvent<unknown>): boolean {
  return !CORE_ONLY_EVENTS.has(event.event) || isFromCore(event);
}
