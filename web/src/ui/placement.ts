// Keeps popovers, menus and flyouts inside the window.
export const PLACEMENT_MARGIN = 4;
const MIN_CLIPPED_HEIGHT = 48;
const FLYOUT_GAP = 2;

export type Point = { x: number; y: number };

/** The top-left corner that keeps a `width` × `height` box inside the window's margins. */
export function clampPoint(x: number, y: number, width: number, height: number, margin = PLACEMENT_MARGIN): Point {
  const clamp = (value: number, size: number, room: number) => Math.max(margin, Math.min(value, room - size - margin));
  return { x: clamp(x, width, window.innerWidth), y: clamp(y, height, window.innerHeight) };
}

/** Caps an element taller than the window (less both margins) and lets it scroll. */
function limitHeight(element: HTMLElement, margin: number): void {
  const room = window.innerHeight - 2 * margin;
  if (element.getBoundingClientRect().height > room) {
    element.style.maxHeight = `${room}px`;
    element.style.overflowY = "auto";
  }
}

export function placeAtPoint(element: HTMLElement, x: number, y: number, margin = PLACEMENT_MARGIN): Point {
  element.style.maxHeight = "";
  limitHeight(element, margin);
  const { width, height } = element.getBoundingClientRect();
  const point = clampPoint(x, y, width, Math.min(height, window.innerHeight - 2 * margin), margin);
  element.style.left = `${point.x}px`;
  element.style.top = `${point.y}px`;
  return point;
}

/**
 * Hangs an element from a point under its anchor: kept inside the window sideways,
 * never moved up over the anchor, and limited to the room below, scrolling.
 */
export function placeBelow(element: HTMLElement, x: number, y: number, margin = PLACEMENT_MARGIN): void {
  element.style.maxHeight = "";
  element.style.overflowY = "";
  const { width, height } = element.getBoundingClientRect();
  const room = window.innerHeight - y - margin;
  if (height > room) {
    element.style.maxHeight = `${Math.max(0, room)}px`;
    element.style.overflowY = "auto";
  }
  element.style.left = `${clampPoint(x, y, width, 0, margin).x}px`;
  element.style.top = `${y}px`;
}

export function keepTopInside(element: HTMLElement, margin = PLACEMENT_MARGIN): void {
  limitHeight(element, margin);
  const { top } = element.getBoundingClientRect();
  if (top >= margin) return;
  const current = Number.parseFloat(element.style.top);
  element.style.top = `${(Number.isFinite(current) ? current : element.offsetTop) + (margin - top)}px`;
  element.style.bottom = "auto";
}

/**
 * Opens a submenu beside its item, `top` pixels from the item's top (rising a
 * little, so that its first row lines up with the item): right when there is
 * room, else left; bottom-aligned with the item when it would run off, and
 * never above the window. It is fixed to the window, so a scrolling menu
 * around it (a long menu, or the submenu it opens from) neither clips it nor
 * scrolls under the pointer when it appears.
 */
export function placeSubmenu(element: HTMLElement, top = "-4px", margin = PLACEMENT_MARGIN): void {
  const item = (element.parentElement ?? element).getBoundingClientRect();
  const start = item.top + (Number.parseFloat(top) || 0);
  element.style.maxHeight = "";
  limitHeight(element, margin);
  const { width, height } = element.getBoundingClientRect();
  const shown = Math.min(height, window.innerHeight - 2 * margin);
  const left = item.right + width > window.innerWidth - margin ? Math.max(margin, item.left - width) : item.right;
  const y = start + shown > window.innerHeight - margin ? item.bottom - shown : start;
  Object.assign(element.style, { position: "fixed", left: `${left}px`, right: "auto", top: `${Math.max(margin, y)}px`, bottom: "auto" });
}

/** Limits a dropdown so it does not rise above the clipping ancestors it sits in. */
export function fitBelowClippingParent(element: HTMLElement, margin = PLACEMENT_MARGIN): void {
  let line = -Infinity;
  for (let parent = element.parentElement; parent; parent = parent.parentElement) {
    const style = getComputedStyle(parent);
    if ([style.overflow, style.overflowX, style.overflowY].some((value) => value !== "" && value !== "visible")) {
      line = Math.max(line, parent.getBoundingClientRect().top + margin);
    }
  }
  const rect = element.getBoundingClientRect();
  if (!Number.isFinite(line) || rect.top >= line) return;
  element.style.maxHeight = `${Math.max(MIN_CLIPPED_HEIGHT, rect.bottom - line)}px`;
  element.style.overflowY = "auto";
}

/** Opens a flyout beside its parent, flipping left or bottom-anchoring it when it would leave the window. */
export function placeFlyout(element: HTMLElement): void {
  const rect = element.getBoundingClientRect();
  if (rect.right > window.innerWidth - PLACEMENT_MARGIN) {
    Object.assign(element.style, { left: "auto", right: `calc(100% + ${FLYOUT_GAP}px)` });
  }
  if (rect.bottom > window.innerHeight - PLACEMENT_MARGIN) Object.assign(element.style, { top: "auto", bottom: "0px" });
  keepTopInside(element, PLACEMENT_MARGIN);
}
