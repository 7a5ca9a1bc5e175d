// Where the sidebar's sections go: those enabled, in the saved order; those
// marked for the top above the Folders list, the others below it. Pinned,
// when first of the top sections, goes to the very top of the sidebar, and
// when last of the bottom ones, to the very bottom.
import type { SidebarSectionFlags, SidebarSectionName } from "../appState";

export const SECTION_ORDER: readonly SidebarSectionName[] = ["pinned", "favorites", "recent", "next"];

export interface SectionLayout {
  veryTop: SidebarSectionName[];
  top: SidebarSectionName[];
  bottom: SidebarSectionName[];
  veryBottom: SidebarSectionName[];
  enabled: ReadonlySet<SidebarSectionName>;
}

/** The saved order's valid sections once each, then the missing ones in the default order. */
export function sectionOrder(saved: unknown): SidebarSectionName[] {
  const valid = Array.isArray(saved) ? saved.filter((id): id is SidebarSectionName => SECTION_ORDER.includes(id)) : [];
  const order = [...new Set(valid)];
  return [...order, ...SECTION_ORDER.filter((id) => !order.includes(id))];
}

export function layoutSections(order: readonly SidebarSectionName[], flags: Readonly<Record<SidebarSectionName, SidebarSectionFlags>>): SectionLayout {
  const enabled = order.filter((id) => flags[id]?.enabled !== false);
  const top = enabled.filter((id) => flags[id]?.atTop === true);
  const bottom = enabled.filter((id) => flags[id]?.atTop !== true);
  const layout: SectionLayout = { veryTop: [], top, bottom, veryBottom: [], enabled: new Set(enabled) };
  if (top[0] === "pinned") layout.veryTop = layout.top.splice(0, 1);
  else if (bottom.at(-1) === "pinned") layout.veryBottom = layout.bottom.splice(-1, 1);
  return layout;
}
