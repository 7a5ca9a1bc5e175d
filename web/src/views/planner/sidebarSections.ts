// The left sidebar's sections and their settings per Project filter.
import type { FileTreeNode, SidebarSectionName } from "../../model/appState/types";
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

// The scopes' section settings are the sidebar lists' model; the planner reads them too.
export { effectiveSectionSettings, filterKeyOf, sectionSettingsFor, type SectionSettings, type SettingsByFilter } from "../../model/sidebarLists/sectionScopes";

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
