// Element observers the tests drive: they keep what is watched and report
// only when a test tells them to.
import { act } from "react";

export class WatchedElements {
  readonly observed = new Set<Element>();
  observe(element: Element) {
    this.observed.add(element);
  }
  unobserve(element: Element) {
    this.observed.delete(element);
  }
  disconnect() {
    this.observed.clear();
  }
}

/** An IntersectionObserver: `show` names the watched elements near the view by a data key; `report` by a test of each. */
export class NearnessObserver extends WatchedElements {
  static current: NearnessObserver | null = null;
  constructor(
    private readonly callback: IntersectionObserverCallback,
    readonly options?: IntersectionObserverInit,
  ) {
    super();
    NearnessObserver.current = this;
  }
  show(near: string[], key = "path") {
    this.report((target) => near.includes((target as HTMLElement).dataset[key]!));
  }
  report(isNear: (target: Element) => boolean) {
    const entries = [...this.observed].map((target) => ({ target, isIntersecting: isNear(target) }));
    act(() => this.callback(entries as unknown as IntersectionObserverEntry[], this as unknown as IntersectionObserver));
  }
}
