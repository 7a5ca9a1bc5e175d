import { useCallback, useEffect, useRef, type KeyboardEvent, type RefObject } from "react";
import {
  MENU_ITEM,
  MENU_SEPARATOR,
  SUBMENU,
  SUBMENU_OPENER,
  SUBMENU_WRAPPER,
  isDisabledItem,
  navigableItems,
  scopeOf,
  submenuOf,
} from "./menuStructure";

export type MenuKeyboardOptions = { focusInitialItem?: boolean };

const EDITABLE = "input, textarea, select, [contenteditable='true'], [contenteditable='']";

/**
 * Keyboard handling for an open menu: keeps roles and states in step with the
 * menu's content, moves focus in and back out, and returns the menu's key handler.
 */
export function useMenuKeyboard(
  menuRef: RefObject<HTMLElement | null>,
  open: boolean,
  onClose: () => void,
  { focusInitialItem = true }: MenuKeyboardOptions = {},
): (event: KeyboardEvent<HTMLElement>) => void {
  // aria-disabled values this hook wrote, so it can take back only its own.
  const ownAriaDisabled = useRef(new WeakSet<Element>());
  const isDisabled = useCallback((item: Element) => isDisabledItem(item, ownAriaDisabled.current.has(item)), []);

  useEffect(() => {
    const menu = menuRef.current;
    if (!open || !menu) return;
    const sync = () => syncStructure(menu, ownAriaDisabled.current);
    sync();
    const observer = new MutationObserver(sync);
    observer.observe(menu, { subtree: true, childList: true, attributes: true, attributeFilter: ["class", "disabled", "aria-disabled"] });
    menu.addEventListener("focusin", sync);
    return () => {
      observer.disconnect();
      menu.removeEventListener("focusin", sync);
    };
  }, [menuRef, open]);

  useEffect(() => {
    const menu = menuRef.current;
    if (!open || !menu) return;
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    if (focusInitialItem) {
      menu.setAttribute("data-menu-auto-focus", "");
      (navigableItems(menu, menu, isDisabled)[0] ?? menu).focus();
    } else {
      menu.focus();
    }
    return () => {
      // A picked item may have moved the focus on purpose (a rename field): only a focus lost with the menu goes back.
      const now = document.activeElement;
      const lost = now === null || now === document.body || menu.contains(now);
      if (lost && previous && previous.isConnected) previous.focus();
    };
  }, [menuRef, open, focusInitialItem, isDisabled]);

  return useCallback(
    (event: KeyboardEvent<HTMLElement>) => {
      const menu = menuRef.current;
      if (!open || !menu) return;
      if (event.key === "Escape") {
        event.preventDefault();
        event.stopPropagation();
        onClose();
        return;
      }
      const active = document.activeElement instanceof HTMLElement ? document.activeElement : null;
      if (active?.closest(EDITABLE)) return;
      const scope = scopeOf(active, menu);
      const items = navigableItems(scope, menu, isDisabled);
      const at = active ? items.indexOf(active) : -1;
      const focus = (item: HTMLElement | undefined) => {
        event.preventDefault();
        item?.focus();
      };
      switch (event.key) {
        case "ArrowDown":
          return focus(items[at < 0 ? 0 : (at + 1) % items.length]);
        case "ArrowUp":
          return focus(items[at < 0 ? items.length - 1 : (at - 1 + items.length) % items.length]);
        case "Home":
          return focus(items[0]);
        case "End":
          return focus(items[items.length - 1]);
        case "Enter":
        case " ":
          if (at >= 0) {
            event.preventDefault();
            items[at]!.click();
          }
          return;
        case "ArrowRight":
          if (active?.classList.contains(SUBMENU_OPENER)) {
            event.preventDefault();
            openSubmenu(active, menu, isDisabled);
          }
          return;
        case "ArrowLeft":
          if (scope !== menu) {
            event.preventDefault();
            closeSubmenu(scope);
          }
          return;
      }
    },
    [menuRef, open, onClose, isDisabled],
  );
}

function syncStructure(menu: HTMLElement, ownAriaDisabled: WeakSet<Element>) {
  const focused = document.activeElement;
  for (const item of menu.querySelectorAll<HTMLElement>(`.${MENU_ITEM}`)) {
    if (!item.hasAttribute("role")) item.setAttribute("role", "menuitem");
    const own = ownAriaDisabled.has(item);
    if (isDisabledItem(item, own)) {
      if (item.getAttribute("aria-disabled") !== "true") {
        item.setAttribute("aria-disabled", "true");
        ownAriaDisabled.add(item);
      }
    } else if (own) {
      item.removeAttribute("aria-disabled");
      ownAriaDisabled.delete(item);
    }
    if (item !== focused) setAttr(item, "tabindex", "-1");
    if (item.classList.contains(SUBMENU_OPENER)) {
      setAttr(item, "aria-haspopup", "menu");
      setAttr(item, "aria-expanded", String(submenuOf(item) !== null));
    }
  }
  for (const separator of menu.querySelectorAll(`.${MENU_SEPARATOR}`)) setAttr(separator, "role", "separator");
  for (const submenu of menu.querySelectorAll(`.${SUBMENU}`)) setAttr(submenu, "role", "menu");
}

// Writes only on change, so the observer does not wake itself up forever.
function setAttr(element: Element, name: string, value: string) {
  if (element.getAttribute(name) !== value) element.setAttribute(name, value);
}

// Submenus open on hover; the keyboard plays the same pointer events.
function openSubmenu(opener: HTMLElement, menu: HTMLElement, isDisabled: (item: HTMLElement) => boolean) {
  const wrapper = opener.closest<HTMLElement>(`.${SUBMENU_WRAPPER}`) ?? opener;
  wrapper.dispatchEvent(new MouseEvent("mouseover", { bubbles: true, relatedTarget: null }));
  wrapper.dispatchEvent(new MouseEvent("mouseenter", { bubbles: false }));
  requestAnimationFrame(() => {
    const submenu = submenuOf(opener);
    if (submenu) navigableItems(submenu, menu, isDisabled)[0]?.focus();
  });
}

function closeSubmenu(submenu: HTMLElement) {
  const wrapper = submenu.closest<HTMLElement>(`.${SUBMENU_WRAPPER}`);
  const opener = wrapper?.querySelector<HTMLElement>(`.${SUBMENU_OPENER}`);
  opener?.focus();
  if (!wrapper) return;
  const outside = wrapper.parentElement;
  wrapper.dispatchEvent(new MouseEvent("mouseout", { bubbles: true, relatedTarget: outside }));
  wrapper.dispatchEvent(new MouseEvent("mouseleave", { bubbles: false, relatedTarget: outside }));
}
