// A Project's Overview: the document its `overviewFile` names in the Project's
// folder, adopted by its default name when that file exists, else made there.
import { overviewFilePath } from "../model/sidebar";
import { placeNewDocument } from "../stores/activation";
import { joinPath } from "../platform/paths";
import type { FrameController } from "./frameController";

export const NO_PROJECT_FOLDER = "Organize Projects before opening this Project's Overview.";
export const OVERVIEW_FAILED = "Couldn't open this Project's Overview.";

interface ProjectRecord {
  id: string;
  name: string;
  folderPath?: string;
  overviewFile?: string;
}

/** The Overview's default file name: the Project's name made safe as one path segment. */
export function defaultOverviewName(projectName: string): string {
  const name = projectName.trim().replace(/[/\\:]/g, "-").replace(/^\.+/, "");
  return `${name === "" ? "Overview" : name}.md`;
}

type Frame = Pick<FrameController, "settings" | "updateSettings" | "client" | "documents" | "showErrorToast">;

export async function openProjectOverview(frame: Frame, projectId: string): Promise<void> {
  const projects = (frame.settings.get().projects ?? []) as ProjectRecord[];
  const project = projects.find((candidate) => candidate.id === projectId);
  if (!project?.folderPath) {
    frame.showErrorToast(NO_PROJECT_FOLDER);
    return;
  }
  try {
    const named = overviewFilePath(project);
    const path = named !== null && (await frame.client.pathExists(named)) === true ? named : joinPath(project.folderPath, defaultOverviewName(project.name));
    const exists = path === named || (await frame.client.pathExists(path)) === true;
    const result = exists
      ? await frame.documents.requestDocumentActivation({ path, source: "tree", disposition: "replace-open-set" })
      : await frame.documents.createAndActivateDocument({ path, disposition: "replace-open-set" }, "", { preserveCreateIntent: true });
    if (result.status !== "activated" && result.status !== "created-but-superseded") throw new Error(result.status);
    const settings = frame.settings.get();
    const name = path.slice(project.folderPath.length + 1);
    const home = typeof settings.homeFolder === "string" ? settings.homeFolder : null;
    frame.updateSettings({
      ...placeNewDocument(settings, { surface: "files", folder: project.folderPath, fromShortcut: false }, path, home),
      projects: ((settings.projects ?? []) as ProjectRecord[]).map((candidate) => (candidate.id === projectId ? { ...candidate, overviewFile: name } : candidate)),
    });
  } catch {
    frame.showErrorToast(OVERVIEW_FAILED);
  }
}
