// React measures the selection of the focused element before each commit, in
// case the commit moves it and it must be put back. For an editable element
// that is a walk over all of its text: in a 5 MiB document some 50 to 80 ms
// for every commit anywhere in the page while the caret is in the editor. The
// editor keeps its own selection, so React is told the element is no editing
// host of its own (the attribute, which the engine follows, stays as it is).

/** Leaves `dom`'s selection out of React's commits. */
export function hideFromCommitSelection(dom: HTMLElement): void {
  const descriptor = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "contentEditable");
  if (!descriptor?.get || !descriptor.set || Object.getOwnPropertyDescriptor(dom, "contentEditable")) return;
  const { get, set } = descriptor;
  Object.defineProperty(dom, "contentEditable", {
    configurable: true,
    get(this: HTMLElement) {
      const value = get.call(this) as string;
      return value === "true" ? "inherit" : value;
    },
    set(this: HTMLElement, value: string) {
      set.call(this, value);
    },
  });
}
