// The sidebar's tabs, computed from the Projects: one per selected Project
// (or one for all of them combined with "and"), ordered by recent use when
// asked, "All projects" when none results, and "No project" while documents
// that belong to no Project are open.
export const ALL_PROJECTS_TAB = "__all__";
export const AND_TAB = "__and__";
export const NO_PROJECT_TAB = "__no_project__";

export interface SidebarTab {
  key: string;
  label: string;
  /** The Projects whose documents the tab shows; none means every document. */
  projectIds: string[];
}

export interface TabInput {
  projects: readonly { id: string; name: string }[];
  selected: readonly string[];
  combine: "and" | "or";
  /** Order the tabs by the Projects of the Recent documents. */
  recentOrder: boolean;
  recentFiles: readonly string[];
  /** The Projects covering a document, for the recent order. */
  covering(path: string): readonly string[];
  /** Keep at most this many tabs when positive. */
  limit: number;
  /** Documents that belong to no Project are open. */
  freeDocuments: boolean;
}

function byRecentUse(ids: readonly string[], recentFiles: readonly string[], covering: TabInput["covering"]): string[] {
  const wanted = new Set(ids);
  const order: string[] = [];
  for (const path of recentFiles) {
    for (const id of covering(path)) if (wanted.has(id) && !order.includes(id)) order.push(id);
  }
  return [...order, ...ids.filter((id) => !order.includes(id))];
}

export function sidebarTabs(input: TabInput): SidebarTab[] {
  const known = new Map(input.projects.map((project) => [project.id, project.name]));
  const selected = input.projects.map((project) => project.id).filter((id) => input.selected.includes(id));
  let tabs: SidebarTab[];
  if (selected.length > 1 && input.combine === "and") {
    tabs = [{ key: AND_TAB, label: selected.map((id) => known.get(id)).join(" + "), projectIds: selected }];
  } else {
    let ids = selected;
    if (input.recentOrder) ids = byRecentUse(selected.length > 0 ? selected : [...known.keys()], input.recentFiles, input.covering);
    tabs = ids.map((id) => ({ key: id, label: known.get(id)!, projectIds: [id] }));
    if (input.limit > 0) tabs = tabs.slice(0, input.limit);
  }
  if (tabs.length === 0) tabs = [{ key: ALL_PROJECTS_TAB, label: "All projects", projectIds: [] }];
  if (input.freeDocuments) tabs.push({ key: NO_PROJECT_TAB, label: "No project", projectIds: [] });
  return tabs;
}

/** The saved tab when it is among the tabs, else the first. */
export function currentTab(tabs: readonly SidebarTab[], key: unknown): SidebarTab {
  return tabs.find((tab) => tab.key === key) ?? tabs[0]!;
}

/** The tab before or after the current one, wrapping. */
export function steppedTab(tabs: readonly SidebarTab[], key: unknown, step: -1 | 1): SidebarTab {
  const at = tabs.indexOf(currentTab(tabs, key));
  return tabs[(at + step + tabs.length) % tabs.length]!;
}

/**
 * The tab that shows a document opened from a list or an event: the current
 * tab when it shows every Project or one of the document's, else the first
 * tab that holds one of them ("No project" never); null keeps the current tab.
 */
export function followingTab(tabs: readonly SidebarTab[], currentKey: unknown, documentProjectIds: readonly string[]): string | null {
  const holds = (tab: SidebarTab) => tab.projectIds.some((id) => documentProjectIds.includes(id));
  const current = currentTab(tabs, currentKey);
  if (current.key === ALL_PROJECTS_TAB || holds(current)) return null;
  const other = tabs.find((tab) => tab.key !== NO_PROJECT_TAB && holds(tab));
  return other ? other.key : null;
}
