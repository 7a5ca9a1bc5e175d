// Scrollbars show only while their element scrolls: each scrolling element is
// marked and the mark is taken off a while after its last scroll event.
export const SCROLLING_CLASS = "scrollbar--scrolling";
export const SCROLLING_LINGER_MS = 650;

export function installScrollMarker(root: Document = document): () => void {
  const timers = new Map<Element, ReturnType<typeof setTimeout>>();
  const onScroll = (event: Event) => {
    const target = event.target instanceof Document ? event.target.documentElement : event.target;
    if (!(target instanceof Element)) return;
    target.classList.add(SCROLLING_CLASS);
    clearTimeout(timers.get(target));
    timers.set(
      target,
      setTimeout(() => {
        timers.delete(target);
        target.classList.remove(SCROLLING_CLASS);
      }, SCROLLING_LINGER_MS),
    );
  };
  // Scroll events do not bubble; capturing sees every element's.
  root.addEventListener("scroll", onScroll, { capture: true, passive: true });
  return () => {
    root.removeEventListener("scroll", onScroll, { capture: true });
    for (const [element, timer] of timers) {
      clearTimeout(timer);
      element.classList.remove(SCROLLING_CLASS);
    }
    timers.clear();
  };
}
