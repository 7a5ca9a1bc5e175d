// A Project's Overview: a Markdown document in the Project's folder, found by
// the name the Project keeps, else by the Project's own name (adopted when it
// exists, created when not), then shown in the tree and opened.
import { existingOverviewFile, overviewFilePath } from "../../model/sidebar";
import type { FileTreeNode } from "../../model/appState";
import { basename, joinPath } from "../../platform/paths";
import { changeEntry } from "../layoutOperations/layoutRecords";

type Settings = Record<string, unknown>;

export const OVERVIEW_NEEDS_FOLDER = "Organize Projects before opening this Project's Overview.";
export const OVERVIEW_FAILED = "Couldn't open this Project's Overview.";

export interface OverviewDeps {
  settings(): Settings;
  updateSettings(patch: Settings): void;
  pathExists(path: string): Promise<boolean>;
  /** Creates and opens a document named `name` in `folder` (numbered while taken). */
  createUnique(folder: string, name: string): Promise<{ path: string } | null>;
  /** Lists the document in the tree, under its folder. */
  placeInTree(path: string): void;
  activate(path: string): Promise<unknown>;
  showErrorToast(text: string): void;
  log(message: string, error: unknown): void;
}

/** The Project's name as a file name: separators become "-", no leading dots, "Overview" when nothing is left. */
export function defaultOverviewName(projectName: string): string {
  const stem = projectName.trim().replace(/[/\\:]/g, "-").replace(/^\.+/, "");
  return `${stem === "" ? "Overview" : stem}.md`;
}

interface ProjectFields { id?: unknown; name?: unknown; folderPath?: unknown; overviewFile?: unknown }

/**
 * The Project whose Overview the empty editor offers to create: the one
 * selected Project that has a folder and whose Overview the tree does not list
 * (the tree is worked out only then).
 */
export function projectNeedingOverview(settings: Settings, tree: () => readonly FileTreeNode[]): string | null {
  const selected = Array.isArray(settings.activeProjectIds) ? settings.activeProjectIds : [];
  const projects = (Array.isArray(settings.projects) ? settings.projects : []) as ProjectFields[];
  const chosen = projects.filter((project) => typeof project.id === "string" && selected.includes(project.id));
  if (chosen.length !== 1) return null;
  const [project] = chosen as [ProjectFields];
  if (typeof project.folderPath !== "string" || project.folderPath === "") return null;
  const overviewFile = typeof project.overviewFile === "string" ? project.overviewFile : undefined;
  return existingOverviewFile(tree(), { folderPath: project.folderPath, overviewFile }) === null ? (project.id as string) : null;
}

/** Opens (adopting or creating) the Overview of the Project; its path, or null when it could not be opened. */
export async function openOverview(deps: OverviewDeps, projectId: string): Promise<string | null> {
  const projects = (Array.isArray(deps.settings().projects) ? deps.settings().projects : []) as ProjectFields[];
  const project = projects.find((entry) => entry.id === projectId);
  const folder = typeof project?.folderPath === "string" ? project.folderPath : "";
  if (!project || folder === "") {
    deps.showErrorToast(OVERVIEW_NEEDS_FOLDER);
    return null;
  }
  try {
    const kept = overviewFilePath({ folderPath: folder, overviewFile: typeof project.overviewFile === "string" ? project.overviewFile : undefined });
    let path = kept !== null && (await deps.pathExists(kept)) ? kept : null;
    if (path === null) {
      const name = defaultOverviewName(typeof project.name === "string" ? project.name : "");
      const named = joinPath(folder, name);
      path = (await deps.pathExists(named)) ? named : ((await deps.createUnique(folder, name))?.path ?? null);
    }
    if (path === null) throw new Error("The Overview could not be created");
    const overviewFile = basename(path);
    if (project.overviewFile !== overviewFile) {
      deps.updateSettings({ projects: changeEntry(deps.settings(), "projects", projectId, (entry) => ({ ...entry, overviewFile })).projects });
    }
    deps.placeInTree(path);
    await deps.activate(path);
    return path;
  } catch (error) {
    deps.log("Opening a Project's Overview failed:", error);
    deps.showErrorToast(OVERVIEW_FAILED);
    return null;
  }
}
