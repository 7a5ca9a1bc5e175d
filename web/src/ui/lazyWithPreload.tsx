import { lazy, type ComponentType, type LazyExoticComponent, type ReactNode } from "react";

export type ViewModule<P> = { default: ComponentType<P> };
export type PreloadableComponent<P> = ((props: P) => ReactNode) & { preload: () => Promise<ViewModule<P>> };

/**
 * A lazily loaded view whose load can start early. A failed load is forgotten,
 * so the next use (after the error boundary resets) tries again.
 */
export function lazyWithPreload<P extends object>(loader: () => Promise<ViewModule<P>>): PreloadableComponent<P> {
  let pending: Promise<ViewModule<P>> | null = null;
  const load = (): Promise<ViewModule<P>> => {
    pending ??= loader().catch((error: unknown) => {
      pending = null;
      current = lazy(load);
      throw error;
    });
    return pending;
  };
  let current: LazyExoticComponent<ComponentType<P>> = lazy(load);
  const Preloadable = (props: P) => {
    const Current = current as ComponentType<P>;
    return <Current {...props} />;
  };
  return Object.assign(Preloadable, { preload: load });
}
