// The left sidebar's sections and their settings per Project filter.
import type { FileTreeNode, SidebarSectionFlags, SidebarSectionName } from "../../model/appState/types";
import type { Group, Project } from "../../model/projectLayout/records";

export const SIDEBAR_SECTIONS: readonly { id: SidebarSectionName; label: string }[] = [
  { id: "pinned", label: "Pinned" },
  { id: "favorites", label: "Favorites" },
  { id: "recent", label: "Recent" },
  { id: "next", label: "Next" },
];
const SECTION_IDS = SIDEBAR_SECTIONS.map((section) => section.id);

export const ALL_PROJECTS_FILTER = "__all__";
export const NO_PROJECT_FILTER = "__no_project__";
export const NO_PROJECT_LABEL = "No project";

export type SectionSettings = Record<SidebarSectionName, SidebarSectionFlags>;
export type SettingsByFilter = Readonly<Record<string, Partial<Record<SidebarSectionName, SidebarSectionFlags>>>>;

export interface SidebarFilter {
  key: string;
  projectIds: string[];
  combine: "and" | "or";
}

export function sidebarSectionOrder(saved: unknown): SidebarSectionName[] {
  const valid = Array.isArray(saved) ? saved.filter((id): id is SidebarSectionName => SECTION_IDS.includes(id)) : [];
  const order = [...new Set(valid)];
  return [...order, ...SECTION_IDS.filter((id) => !order.includes(id))];
}

/** The key of a Project selection: the sorted ids joined by "+", or the all-Projects key. */
export function filterKeyOf(projectIds: readonly string[]): string {
  return projectIds.length === 0 ? ALL_PROJECTS_FILTER : [...projectIds].sort().join("+");
}

export function sectionSettingsFor(settingsByFilter: SettingsByFilter, filterKey: string, defaults: SectionSettings): SectionSettings {
  const stored = settingsByFilter[filterKey] ?? {};
  return Object.fromEntries(SECTION_IDS.map((id) => [id, { ...defaults[id], ...stored[id] }])) as SectionSettings;
}

/** Pins are global; every other section follows the first filter that enables it. */
export function effectiveSectionSettings(settingsByFilter: SettingsByFilter, filterKeys: readonly string[], defaults: SectionSettings): SectionSettings {
  const pinned = sectionSettingsFor(settingsByFilter, ALL_PROJECTS_FILTER, defaults).pinned;
  if (filterKeys.length === 0) return { ...defaults, pinned };
  const perFilter = filterKeys.map((key) => sectionSettingsFor(settingsByFilter, key, defaults));
  const result = { pinned } as SectionSettings;
  for (const id of SECTION_IDS) {
    if (id === "pinned") continue;
    result[id] = (perFilter.find((settings) => settings[id].enabled === true) ?? perFilter[0]!)[id];
  }
  return result;
}

export function filterCombineMode(projectIds: readonly string[], combine: "and" | "or"): "and" | "or" {
  return projectIds.length > 1 ? combine : "or";
}

/** The current filter when it still fits the active Projects, else the first one that does. */
export function currentFilter(filters: readonly SidebarFilter[], current: string | null, activeProjectIds: readonly string[]): SidebarFilter | null {
  const fits = (filter: SidebarFilter) =>
    filter.key !== NO_PROJECT_FILTER && (filter.projectIds.length === 0 || filter.projectIds.some((id) => activeProjectIds.includes(id)));
  const chosen = filters.find((filter) => filter.key === current);
  if (chosen && fits(chosen)) return chosen;
  return filters.find(fits) ?? null;
}

const MARKDOWN_OR_LOCKED = /\.(md|markdown|mdlock)$/i;

function childrenOf(tree: readonly FileTreeNode[], folderPath: string): FileTreeNode[] {
  for (const node of tree) {
    if (node.path === folderPath) return node.children ?? [];
    if (node.children && folderPath.startsWith(`${node.path}/`)) return childrenOf(node.children, folderPath);
  }
  return [];
}

/** Markdown files (locked ones too) lying directly in the chosen Projects' folders that no Group lists. */
export function projectFolderFiles(tree: readonly FileTreeNode[], projects: readonly Project[], projectIds: readonly string[], groups: readonly Group[]): string[] {
  const listed = new Set(groups.flatMap((group) => group.filePaths));
  const files: string[] = [];
  for (const project of projects) {
    if (!projectIds.includes(project.id) || !project.folderPath) continue;
    for (const node of childrenOf(tree, project.folderPath)) {
      if (node.type === "file" && MARKDOWN_OR_LOCKED.test(node.name) && !listed.has(node.path) && !files.includes(node.path)) files.push(node.path);
    }
  }
  return files;
}
