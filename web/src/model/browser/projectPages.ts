// Webpages connected to Projects: the pages file kept in a Project's folder,
// connecting and disconnecting a page, and what the browser is told of them.
import type { ProjectPage } from "../appState/types";
import { resourceKey, visitedKeys } from "../resources/webKeys";

export const PROJECT_PAGES_FILE = ".velmar-pages.json";
/** A pages file larger than this is not read: it was not written by us. */
export const PROJECT_PAGES_FILE_MAX_BYTES = 4 * 1024 * 1024;
/** As many pages as a Project keeps. */
export const PROJECT_PAGES_MAX = 200;
const URL_MAX = 16_384;
const TITLE_MAX = 200;

export function projectPagesPath(folderPath: string): string {
  return `${folderPath.replace(/\/+$/, "")}/${PROJECT_PAGES_FILE}`;
}

/** The key a connected page is matched by: its site key for a whole website, else its page key. */
export function projectPageKey(page: Pick<ProjectPage, "url" | "site">): string | null {
  return resourceKey(page.url, page.site === true);
}

/** The file's text: two-space indentation and a final line break; `site` only when set. */
export function encodeProjectPagesFile(pages: readonly ProjectPage[]): string {
  const listed = pages.map((page) => ({ url: page.url, title: page.title, ...(page.site === true ? { site: true } : {}) }));
  return `${JSON.stringify({ schemaVersion: 1, pages: listed }, null, 2)}\n`;
}

/** The pages a file lists for the Project, each web page once; throws on a file that is not one. */
export function decodeProjectPagesFile(text: string, projectId: string): ProjectPage[] {
  if (text.length > PROJECT_PAGES_FILE_MAX_BYTES) throw new Error("The Project's pages file is too large.");
  const root: unknown = JSON.parse(text);
  const pages = typeof root === "object" && root !== null ? (root as { pages?: unknown }).pages : undefined;
  if (!Array.isArray(pages)) throw new Error("The Project's pages file lists no pages.");
  const found: ProjectPage[] = [];
  for (const entry of pages) {
    if (found.length >= PROJECT_PAGES_MAX) break;
    if (typeof entry !== "object" || entry === null) continue;
    const { url, title, site } = entry as Record<string, unknown>;
    if (typeof url !== "string") continue;
    const page: ProjectPage = {
      projectId,
      url: url.trim(),
      title: typeof title === "string" ? title.slice(0, TITLE_MAX) : "",
      ...(site === true ? { site: true as const } : {}),
    };
    if (page.url.length > URL_MAX || projectPageKey(page) === null) continue;
    if (!found.some((other) => projectPageKey(other) === projectPageKey(page))) found.push(page);
  }
  return found;
}

export function pagesOfProject(pages: readonly ProjectPage[], projectId: string): ProjectPage[] {
  return pages.filter((page) => page.projectId === projectId);
}

/** The saved pages with a file's pages of that Project added after them, each key once per Project. */
export function mergeProjectPages(pages: readonly ProjectPage[], fromFile: readonly ProjectPage[]): ProjectPage[] {
  const merged = [...pages];
  for (const page of fromFile) {
    const key = projectPageKey(page);
    const own = pagesOfProject(merged, page.projectId);
    if (own.length < PROJECT_PAGES_MAX && !own.some((other) => projectPageKey(other) === key)) merged.push(page);
  }
  return merged;
}

export interface ProjectPageToggle {
  projectId: string;
  url: string;
  title: string;
  keep: boolean;
}

/**
 * Connecting adds the page to the Project unless the Project already holds it;
 * disconnecting removes every page of the Project the visited page matches
 * (the page itself, and a whole website it belongs to).
 */
export function withProjectPageToggle(pages: readonly ProjectPage[], toggle: ProjectPageToggle): ProjectPage[] {
  const visited = visitedKeys(toggle.url);
  const matches = (page: ProjectPage) => page.projectId === toggle.projectId && visited.includes(projectPageKey(page) ?? "");
  if (!toggle.keep) return pages.filter((page) => !matches(page));
  const key = projectPageKey({ url: toggle.url });
  if (key === null || pagesOfProject(pages, toggle.projectId).some((page) => projectPageKey(page) === key)) return [...pages];
  if (pagesOfProject(pages, toggle.projectId).length >= PROJECT_PAGES_MAX) return [...pages];
  return [...pages, { projectId: toggle.projectId, url: toggle.url, title: toggle.title.trim().slice(0, TITLE_MAX) }];
}

/**
 * Whether one of a Project's pages can be marked as its whole website (or back)
 * without giving it a key another of the Project's pages holds: a Project keeps
 * each key once, so a repeat would be dropped when the pages are next read.
 */
export function wholeSiteSwitchable(projectPages: readonly { url: string; site?: boolean }[], url: string, on: boolean): boolean {
  const key = resourceKey(url, on);
  return key !== null && !projectPages.some((page) => resourceKey(page.url, page.site === true) === key);
}

/** One page marked as standing for its whole website, or only for itself; it keeps its place. */
export function withWholeSite(pages: readonly ProjectPage[], projectId: string, url: string, on: boolean): ProjectPage[] {
  if (!wholeSiteSwitchable(pagesOfProject(pages, projectId), url, on)) return [...pages];
  return pages.map((page) => {
    if (page.projectId !== projectId || page.url !== url || (page.site === true) === on) return page;
    const { site: _site, ...rest } = page;
    return on ? { ...rest, site: true as const } : rest;
  });
}

export function withoutProjectPage(pages: readonly ProjectPage[], projectId: string, url: string): ProjectPage[] {
  return pages.filter((page) => page.projectId !== projectId || page.url !== url);
}

/** What the browser's menu needs: each Project with the keys of its pages. */
export function projectsForBrowser(projects: readonly { id: string; name: string }[], pages: readonly ProjectPage[]): { id: string; name: string; keys: string[] }[] {
  return projects.map((project) => ({
    id: project.id,
    name: project.name,
    keys: [...new Set(pagesOfProject(pages, project.id).flatMap((page) => projectPageKey(page) ?? []))],
  }));
}
