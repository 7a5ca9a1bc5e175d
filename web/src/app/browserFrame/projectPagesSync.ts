// Keeps the webpages connected to Projects in step in three places: the saved
// list, each Project folder's pages file, and the browser's menu. Each file is
// read once per Project after start-up and merged in; from then on it is
// rewritten whenever its Project's pages change.
import type { ProjectPage } from "../../model/appState/types";
import { isMissingError } from "../../model/resources";
import {
  decodeProjectPagesFile, encodeProjectPagesFile, mergeProjectPages, pagesOfProject, projectPagesPath, projectsForBrowser,
} from "../../model/browser/projectPages";

export const PAGES_READ_FAILED = "Couldn't read the Project's pages file:";
export const PAGES_SAVE_FAILED = "Couldn't save the Project's pages file:";

export interface PagesProject {
  id: string;
  name: string;
  folderPath?: string;
}

export interface ProjectPagesSyncDeps {
  projects(): readonly PagesProject[];
  pages(): readonly ProjectPage[];
  setPages(pages: ProjectPage[]): void;
  /** Ready, not in repair, and the Projects organised into folders. */
  running(): boolean;
  subscribe(listener: () => void): () => void;
  readText(path: string): Promise<string>;
  /** The write path of files that are not documents, one write after another per file. */
  writeText(path: string, text: string): Promise<unknown>;
  /** Absent without the browser. */
  setBrowserProjects?(projects: { id: string; name: string; keys: string[] }[]): Promise<unknown>;
  log?(message: string, error: unknown): void;
}

/** A Project's file as last seen: still being read, or whether it exists and the pages it holds as written. */
type FileState = "reading" | { exists: boolean; written: string };

export function startProjectPagesSync(deps: ProjectPagesSyncDeps): () => void {
  const log = deps.log ?? console.error;
  const files = new Map<string, FileState>();
  let sentToBrowser: string | null = null;
  let stopped = false;

  const read = async (project: PagesProject & { folderPath: string }) => {
    files.set(project.id, "reading");
    try {
      const text = await deps.readText(projectPagesPath(project.folderPath));
      const fromFile = decodeProjectPagesFile(text, project.id);
      if (stopped) return;
      files.set(project.id, { exists: true, written: text });
      deps.setPages(mergeProjectPages(deps.pages(), fromFile));
    } catch (error) {
      const missing = isMissingError(error);
      if (!missing) log(PAGES_READ_FAILED, error);
      // A file that could not be read is replaced only once the Project's pages change.
      files.set(project.id, { exists: !missing, written: missing ? "" : encodeProjectPagesFile(pagesOfProject(deps.pages(), project.id)) });
    }
    if (!stopped) sync();
  };

  const write = (project: PagesProject & { folderPath: string }, text: string, before: { exists: boolean; written: string }) => {
    files.set(project.id, { exists: true, written: text });
    deps.writeText(projectPagesPath(project.folderPath), text).catch((error: unknown) => {
      const now = files.get(project.id);
      if (now !== "reading" && now?.written === text) files.set(project.id, before);
      log(PAGES_SAVE_FAILED, error);
    });
  };

  const sync = () => {
    if (stopped || !deps.running()) return;
    const projects = deps.projects();
    const pages = deps.pages();
    // Pages of Projects that no longer exist are dropped.
    const kept = pages.filter((page) => projects.some((project) => project.id === page.projectId));
    if (kept.length !== pages.length) return deps.setPages(kept);
    for (const project of projects) {
      if (!project.folderPath) continue;
      const folder = { ...project, folderPath: project.folderPath };
      const known = files.get(project.id);
      if (known === undefined) {
        void read(folder);
        continue;
      }
      if (known === "reading") continue;
      const own = pagesOfProject(kept, project.id);
      const text = encodeProjectPagesFile(own);
      if ((own.length > 0 || known.exists) && text !== known.written) write(folder, text, known);
    }
    const forBrowser = projectsForBrowser(projects, kept);
    const key = JSON.stringify(forBrowser);
    if (deps.setBrowserProjects && key !== sentToBrowser) {
      sentToBrowser = key;
      deps.setBrowserProjects(forBrowser).catch((error: unknown) => {
        if (sentToBrowser === key) sentToBrowser = null;
        log("Browser projects:", error);
      });
    }
  };

  const stop = deps.subscribe(sync);
  sync();
  return () => {
    stopped = true;
    stop();
  };
}
