// The object the native shell injects into top frames of velmar://localhost.
// Nothing else in the interface reads it directly.

export type CallbackId = number;

export interface VelmarInternals {
  /** Resolves with the success value; rejects with the error value exactly as sent. */
  invoke(name: string, args?: object): Promise<unknown>;
  metadata: {
    currentWindow: { label: string };
    currentWebview: { label: string };
  };
  platform: "linux";
  transformCallback(fn: (payload: unknown) => void, once?: boolean): CallbackId;
  unregisterCallback(id: CallbackId): void;
  convertFileSrc(path: string): string;
}

declare global {
  interface Window {
    __VELMAR_INTERNALS__?: VelmarInternals;
  }
}

export const NATIVE_UNAVAILABLE = "Native operations are unavailable outside the Velmar desktop app.";

// Read on every use rather than once at import, so a page that receives the
// object late (or a test that installs one) is seen as it is now.
function current(): VelmarInternals | undefined {
  return typeof window === "undefined" ? undefined : window.__VELMAR_INTERNALS__;
}

export function isShell(): boolean {
  return current() !== undefined;
}

/** The injected object; throws outside the shell. */
export function requireInternals(): VelmarInternals {
  const internals = current();
  if (!internals) throw new Error(NATIVE_UNAVAILABLE);
  return internals;
}

/** True when the shell can register callbacks for native events. */
export function hasNativeCallbacks(): boolean {
  const internals = current();
  return typeof internals?.transformCallback === "function" && typeof internals.unregisterCallback === "function";
}
