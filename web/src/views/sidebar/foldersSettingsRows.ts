// The Folders settings: the sections' rows for the tab's scope, then the
// ON/OFF switches, each an app-state flag.
import type { SidebarSectionFlags, SidebarSectionName } from "../../model/appState";

export interface SwitchRow {
  label: string;
  key: string;
}

export interface SwitchGroup {
  heading: string;
  rows: SwitchRow[];
}

const row = (label: string, key: string): SwitchRow => ({ label, key });

/** The Folders list's own switches; Colored Chevrons only while folder colours are on. */
export function folderSwitches(colorsOn: boolean): SwitchRow[] {
  return [
    row("Hide Done", "groupsHideDone"),
    row("Hide Board Files", "groupsHideBoardFiles"),
    row("Hide Inbox Files", "groupsHideInbox"),
    row("Hide favorites from Folders", "groupsHideFavorites"),
    row("Show Checkboxes", "groupsShowDoneCheckboxes"),
    row("Show Counts", "groupsShowCounts"),
    ...(colorsOn ? [row("Colored Chevrons", "folderColorChevrons")] : []),
    row("Count Visible", "groupsCountVisibleOnly"),
  ];
}

/** The sidebar's rows after them, in this order. */
export const SIDEBAR_SWITCHES: readonly (SwitchRow | SwitchGroup)[] = [
  row("Overview", "sidebarShowOverview"),
  row("Remember file per tab", "sidebarRememberFile"),
  {
    heading: "Hide from Recent",
    rows: [row("Favorites", "recentHideFavorites"), row("Pinned", "recentHidePinned"), row("Next", "recentHideNext"), row("Inbox", "recentHideInbox")],
  },
  row("Hide favorites from Next", "nextHideFavorites"),
];

export type SectionSettings = Record<SidebarSectionName, SidebarSectionFlags>;

/** The saved per-scope settings with one section's flags changed; Pinned is the same in every scope. */
export function withSectionFlags(
  saved: Readonly<Record<string, Partial<SectionSettings>>> | undefined,
  scopeKey: string,
  current: SidebarSectionFlags,
  section: SidebarSectionName,
  change: Partial<SidebarSectionFlags>,
  allScope: string,
): Record<string, Partial<SectionSettings>> {
  const key = section === "pinned" ? allScope : scopeKey;
  const scope = saved?.[key] ?? {};
  return { ...saved, [key]: { ...scope, [section]: { ...current, ...change } } };
}

/** The order after moving one section up or down by one; unchanged at the ends. */
export function movedSection(order: readonly SidebarSectionName[], section: SidebarSectionName, step: -1 | 1): SidebarSectionName[] {
  const at = order.indexOf(section);
  const to = at + step;
  if (at < 0 || to < 0 || to >= order.length) return [...order];
  const next = [...order];
  [next[at], next[to]] = [next[to]!, next[at]!];
  return next;
}
