// Quick links as the bar shows them: their names, tooltips, where a dragged
// link drops and where the removal menu stands.

export interface QuickLink {
  id: string;
  url: string;
  title: string;
  icon?: string;
}

/** The address's host without a leading "www.", or the address itself when it does not parse. */
export function quickLinkHost(url: string): string {
  try {
    const host = new URL(url).hostname;
    return host === "" ? url : host.replace(/^www\./i, "");
  } catch {
    return url;
  }
}

export function quickLinkName(link: Pick<QuickLink, "url" | "title">): string {
  return link.title.trim() === "" ? quickLinkHost(link.url) : link.title;
}

/** The title and the host on two lines, or the host alone. */
export function quickLinkTooltip(link: Pick<QuickLink, "url" | "title">): string {
  const host = quickLinkHost(link.url);
  return link.title.trim() === "" ? host : `${link.title}\n${host}`;
}

/** Which side of the target a drop goes to: its left half is "before" (the right half when laid out right to left). */
export function dropSide(pointerX: number, target: { left: number; width: number }, rightToLeft: boolean): "before" | "after" {
  const leftHalf = pointerX < target.left + target.width / 2;
  return leftHalf !== rightToLeft ? "before" : "after";
}

export const MENU_MARGIN = 12;
export const MENU_GAP = 6;

/**
 * The removal menu's place: centred on the link and kept inside the window,
 * 6 pixels above or below it. In the corner it prefers above, elsewhere below,
 * and takes the other side only when its own does not fit and the other does.
 */
export function quickLinkMenuPlace(
  link: { left: number; top: number; width: number; height: number },
  menu: { width: number; height: number },
  view: { width: number; height: number },
  corner: boolean,
): { left: number; top: number } {
  const centred = link.left + link.width / 2 - menu.width / 2;
  const left = Math.max(MENU_MARGIN, Math.min(centred, view.width - MENU_MARGIN - menu.width));
  const above = link.top - MENU_GAP - menu.height;
  const below = link.top + link.height + MENU_GAP;
  const fitsAbove = above >= MENU_MARGIN;
  const fitsBelow = below + menu.height <= view.height - MENU_MARGIN;
  const top = corner ? (fitsAbove || !fitsBelow ? above : below) : fitsBelow || !fitsAbove ? below : above;
  return { left, top };
}

/** The widest the corner's dial may be: the room left of the bar inside the right panel, less 16, at least 40. */
export function cornerDialWidth(barLeft: number, panelLeft: number): number {
  return Math.max(40, barLeft - panelLeft - 16);
}
