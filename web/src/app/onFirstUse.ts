// A module, or what is made from it, loaded when it is first asked for rather
// than with the frame: one load at a time, and a failed load is forgotten so
// the next use tries again. A failed load rejects with a ModuleLoadFailure.
import { ModuleLoadFailure } from "../ui";
export interface OnFirstUse<T> {
  /** The value, loading it on the first call; every call while it loads gets the same promise. */
  load(): Promise<T>;
  /**
   * The last load, started if there was none, for a view that waits on it: a
   * failed one stays failed until `load` is called again, so the view's error
   * boundary sees the failure rather than a new load on every render.
   */
  loading(): Promise<T>;
  /** Forgets a failed load that a view showed, so that its next `loading` loads again. */
  retry(): void;
  /** The value once it has loaded, else null. */
  current(): T | null;
}

export function onFirstUse<T>(make: () => Promise<T>): OnFirstUse<T> {
  let pending: Promise<T> | null = null;
  let last: Promise<T> | null = null;
  let value: T | null = null;
  const load = () =>
    (last = pending ??= make().then(
      (made) => (value = made),
      (error: unknown) => {
        pending = null;
        throw new ModuleLoadFailure(error);
      },
    ));
  return {
    load,
    loading: () => last ?? load(),
    retry: () => {
      if (pending === null) last = null;
    },
    current: () => value,
  };
}
