import { lazy, type ComponentType, type LazyExoticComponent, type ReactNode } from "react";

export type ViewModule<P> = { default: ComponentType<P> };

/**
 * A module that could not be fetched when first used, with what the web view
 * said (a missing file reads as a wrong type, a lost server as a failed fetch).
 */
export class ModuleLoadFailure extends Error {
  constructor(cause: unknown) {
    super(cause instanceof Error ? cause.message : String(cause), { cause });
    this.name = "ModuleLoadFailure";
  }
}
export type PreloadableComponent<P> = ((props: P) => ReactNode) & {
  /** Starts the load, unless one is running or done. */
  preload: () => Promise<ViewModule<P>>;
  /** Loads again after a failed load, which the view then shows in place of the failure. */
  retry: () => Promise<ViewModule<P>>;
};

/**
 * A lazily loaded view whose load can start early. A view whose load failed
 * while it was shown stays failed, so that its error boundary sees the failure
 * rather than a new load on every render, until `retry`. A failed preload of
 * a view not yet shown is tried again when it is first shown.
 */
export function lazyWithPreload<P extends object>(loader: () => Promise<ViewModule<P>>): PreloadableComponent<P> {
  let pending: Promise<ViewModule<P>> | null = null;
  let failed = false;
  const load = (): Promise<ViewModule<P>> => {
    pending ??= loader().catch((error: unknown) => {
      pending = null;
      failed = true;
      throw new ModuleLoadFailure(error);
    });
    return pending;
  };
  let current: LazyExoticComponent<ComponentType<P>> = lazy(load);
  const retry = (): Promise<ViewModule<P>> => {
    if (failed) {
      failed = false;
      current = lazy(load);
    }
    return load();
  };
  const Preloadable = (props: P) => {
    const Current = current as ComponentType<P>;
    return <Current {...props} />;
  };
  return Object.assign(Preloadable, { preload: load, retry });
}
