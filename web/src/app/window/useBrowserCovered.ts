// Whether something of the page lies over the Browser pane: the native page
// view would draw over any dialog, popover or menu there, so the browser host
// hides it meanwhile. Watched only while the pane is shown.
import { useEffect, useState } from "react";

const COVERING = '[aria-modal="true"], [role="dialog"], [role="alertdialog"], [role="menu"], [role="listbox"]';
const PANE = ".editor-mode-pane--browser";

function overlaps(a: DOMRect, b: DOMRect): boolean {
  return a.width > 0 && a.height > 0 && a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

export function browserPaneCovered(root: ParentNode = document): boolean {
  const pane = root.querySelector(PANE);
  if (!pane) return false;
  const area = pane.getBoundingClientRect();
  return Array.from(root.querySelectorAll(COVERING)).some((element) => !pane.contains(element) && overlaps(element.getBoundingClientRect(), area));
}

export function useBrowserCovered(watching: boolean): boolean {
  const [covered, setCovered] = useState(false);
  useEffect(() => {
    if (!watching) {
      setCovered(false);
      return;
    }
    const check = () => setCovered(browserPaneCovered());
    const observer = new MutationObserver(check);
    observer.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ["role", "aria-modal", "hidden"] });
    check();
    return () => observer.disconnect();
  }, [watching]);
  return covered;
}
