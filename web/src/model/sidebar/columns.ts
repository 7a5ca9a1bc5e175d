// How the side panel lays its areas out: stacked, tabbed, one column or several side by side.
import type { ItemListName } from "../resources/itemTypes";
import { reorderSubset } from "./order";

export type PanelArea = ItemListName;
/** The saved tab order may hold tabs another panel serves; they keep their places. */
export type PanelTab = PanelArea | "socials";

export const PANEL_AREAS: readonly PanelArea[] = ["notes", "tasks", "resources"];
/** A column narrower than this does not fit beside another one. */
export const MIN_COLUMN_WIDTH = 280;

export const isPanelArea = (tab: string): tab is PanelArea => (PANEL_AREAS as readonly string[]).includes(tab);

export const TAB_TITLES: Record<PanelTab, string> = { notes: "Notes", tasks: "Tasks", resources: "Resources", socials: "Socials" };

export interface ColumnInput {
  tabOrder: readonly PanelTab[];
  columns: number;
  tabbed: boolean;
  /** One-column mode is in force for the open document. */
  stacked: boolean;
  current: string | null;
  /** Tabs beyond the item areas that this panel draws (the Socials composer, when it is mounted). */
  served?: readonly PanelTab[];
}

export interface PlainColumn {
  area: PanelTab;
  /** The area clicking the header brings in, when the layout hides one. */
  nextHidden: PanelTab | null;
}

export type ColumnLayout =
  | { kind: "empty" }
  | { kind: "stacked"; areas: PanelTab[] }
  | { kind: "tabbed"; tabs: PanelTab[]; current: PanelTab }
  | { kind: "tabbed-pinned"; pinned: PanelTab; tabs: PanelTab[]; current: PanelTab }
  | { kind: "columns"; columns: PlainColumn[] };

export function columnsForWidth(width: number): number {
  return Math.max(1, Math.floor(width / MIN_COLUMN_WIDTH));
}

export function oneColumnActive(mode: "off" | "all" | "selected", files: readonly string[], path: string | null): boolean {
  return mode === "all" || (mode === "selected" && path !== null && files.includes(path));
}

export function columnLayout({ tabOrder, columns, tabbed, stacked, current, served = [] }: ColumnInput): ColumnLayout {
  const areas = tabOrder.filter((tab) => isPanelArea(tab) || served.includes(tab));
  if (areas.length === 0) return { kind: "empty" };
  if (stacked) return { kind: "stacked", areas };
  const n = Math.min(Math.max(1, Math.floor(columns)), areas.length);
  const pick = (from: PanelTab[]) => from.find((area) => area === current) ?? from[0]!;
  if (tabbed && n === 1) return { kind: "tabbed", tabs: areas, current: pick(areas) };
  if (tabbed) {
    const [pinned, ...tabs] = areas;
    return { kind: "tabbed-pinned", pinned: pinned!, tabs, current: pick(tabs) };
  }
  if (n === 1) {
    const area = pick(areas);
    const at = areas.indexOf(area);
    return { kind: "columns", columns: [{ area, nextHidden: areas.length > 1 ? areas[(at + 1) % areas.length]! : null }] };
  }
  const hidden = areas[n] ?? null;
  return { kind: "columns", columns: areas.slice(0, n).map((area) => ({ area, nextHidden: hidden })) };
}

/** The tab order after the areas in `shown` were reordered to `newOrder`; every other tab keeps its place. */
export function reorderTabs(order: readonly PanelTab[], newOrder: readonly PanelTab[]): PanelTab[] {
  return reorderSubset(order, newOrder, (tab) => tab);
}

/** Clicking a plain header: one column shows the next area; several columns swap it into the order. */
export function bringInHidden(order: readonly PanelTab[], shown: PanelTab, hidden: PanelTab, columns: number): { tabOrder?: PanelTab[]; current: PanelTab } {
  if (columns <= 1) return { current: hidden };
  return { tabOrder: order.map((tab) => (tab === shown ? hidden : tab === hidden ? shown : tab)), current: hidden };
}

/** Where a dragged header drops: before the first section whose middle lies below the pointer. */
export function dropIndexByMiddle(middles: readonly number[], pointer: number): number {
  const at = middles.findIndex((middle) => middle > pointer);
  return at < 0 ? middles.length : at;
}
