// Class names that give a menu its structure, and the reading of that structure.
export const MENU_ITEM = "context-menu-item";
export const MENU_SEPARATOR = "context-menu-separator";
export const SUBMENU = "context-submenu";
export const SUBMENU_OPENER = "context-menu-item--submenu";
export const SUBMENU_WRAPPER = "context-menu-item--submenu-wrapper";

export function isDisabledItem(item: Element, ownAriaDisabled = false): boolean {
  return (
    item.classList.contains("disabled") ||
    item.hasAttribute("disabled") ||
    (!ownAriaDisabled && item.getAttribute("aria-disabled") === "true")
  );
}

function isShown(element: HTMLElement, menu: HTMLElement): boolean {
  for (let node: HTMLElement | null = element; node && node !== menu.parentElement; node = node.parentElement) {
    if (node.hidden) return false;
    const style = getComputedStyle(node);
    if (style.display === "none" || style.visibility === "hidden") return false;
  }
  return true;
}

/** The submenu that holds `element`, or the menu itself. */
export function scopeOf(element: Element | null, menu: HTMLElement): HTMLElement {
  const submenu = element?.closest<HTMLElement>(`.${SUBMENU}`);
  return submenu && menu.contains(submenu) && submenu !== menu ? submenu : menu;
}

/** The enabled, shown items directly in `scope` (not in a deeper submenu). */
export function navigableItems(scope: HTMLElement, menu: HTMLElement, isDisabled: (item: HTMLElement) => boolean): HTMLElement[] {
  return Array.from(scope.querySelectorAll<HTMLElement>(`.${MENU_ITEM}`)).filter(
    (item) => scopeOf(item, menu) === scope && !isDisabled(item) && isShown(item, menu),
  );
}

/** The submenu that an opener shows, when it is present. */
export function submenuOf(opener: HTMLElement): HTMLElement | null {
  const wrapper = opener.closest<HTMLElement>(`.${SUBMENU_WRAPPER}`);
  if (!wrapper) return null;
  return Array.from(wrapper.querySelectorAll<HTMLElement>(`.${SUBMENU}`)).find((submenu) => submenu.parentElement?.closest(`.${SUBMENU_WRAPPER}`) === wrapper) ?? null;
}
