// A Project's overview file: a plain Markdown file name inside the Project folder.
import type { FileTreeNode } from "../appState/types";
import { joinPath } from "../../platform/paths";

export function overviewFilePath(project: { folderPath?: string; overviewFile?: string }): string | null {
  const name = project.overviewFile;
  if (!project.folderPath || !name || name !== name.trim() || name === "." || name === "..") return null;
  if (/[/\\:]/.test(name) || name.startsWith(".") || !/\.(md|markdown)$/.test(name)) return null;
  return joinPath(project.folderPath, name);
}

/** The overview file's path when the tree lists it directly inside the Project folder. */
export function existingOverviewFile(tree: readonly FileTreeNode[], project: { folderPath?: string; overviewFile?: string }): string | null {
  const path = overviewFilePath(project);
  if (!path) return null;
  const find = (nodes: readonly FileTreeNode[]): FileTreeNode | undefined => {
    for (const node of nodes) {
      if (node.path === project.folderPath) return node;
      if (node.children && project.folderPath!.startsWith(`${node.path}/`)) return find(node.children);
    }
    return undefined;
  };
  return find(tree)?.children?.some((child) => child.type === "file" && child.path === path) ? path : null;
}
