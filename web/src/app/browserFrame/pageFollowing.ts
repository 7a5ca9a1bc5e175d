// Following the browser: a page the browser comes to can bring up the
// document that auto-loads it, or the Project it is connected to.
import type { ProjectPage } from "../../model/appState/types";
import type { Resource } from "../../model/documents/types";
import { projectPageKey } from "../../model/browser/projectPages";
import { autoLoadKeys, isLookupResource, pageKey, visitedKeys } from "../../model/resources";

export interface AutoLoadLink {
  key: string;
  filePath: string;
}

/** Every loaded document's auto-load keys; the links of documents not loaded are kept as they are. */
export function autoLoadLinksFor(links: readonly AutoLoadLink[], loaded: Readonly<Record<string, { resources: readonly Resource[] } | undefined>>): AutoLoadLink[] {
  const kept = links.filter((link) => loaded[link.filePath] === undefined);
  const fresh = Object.entries(loaded).flatMap(([filePath, data]) => (data ? autoLoadKeys(data.resources).map((key) => ({ key, filePath })) : []));
  return [...kept, ...fresh];
}

export type FollowCandidate = { kind: "document"; path: string; rank: number } | { kind: "project"; id: string; rank: number };

/**
 * Who the visited page brings up, best first: documents auto-loading one of
 * the page's keys (the current one left out) and Projects with a page among
 * them, ranked by the key's place among the page's keys, documents first on ties.
 */
export function followCandidates(
  url: string,
  current: string | null,
  links: readonly AutoLoadLink[],
  projects: readonly { id: string }[],
  pages: readonly ProjectPage[],
): FollowCandidate[] {
  const keys = visitedKeys(url);
  const best = new Map<string, FollowCandidate>();
  const offer = (id: string, candidate: FollowCandidate) => {
    const known = best.get(id);
    if (!known || candidate.rank < known.rank) best.set(id, candidate);
  };
  for (const link of links) {
    const rank = keys.indexOf(link.key);
    if (rank >= 0 && link.filePath !== current) offer(`document:${link.filePath}`, { kind: "document", path: link.filePath, rank });
  }
  for (const page of pages) {
    const rank = keys.indexOf(projectPageKey(page) ?? "");
    if (rank >= 0 && projects.some((project) => project.id === page.projectId)) offer(`project:${page.projectId}`, { kind: "project", id: page.projectId, rank });
  }
  return [...best.values()].sort((a, b) => a.rank - b.rank || (a.kind === b.kind ? 0 : a.kind === "document" ? -1 : 1));
}

/** Whether the document already stands for the page: a website of it, or an auto-load key among the page's keys. */
export function documentHoldsPage(resources: readonly Resource[], url: string): boolean {
  const key = pageKey(url);
  const keys = visitedKeys(url);
  const website = resources.some((resource) => isLookupResource(resource) && resource.type === "website" && pageKey(resource.url) === key);
  return website || autoLoadKeys(resources).some((autoKey) => keys.includes(autoKey));
}

export interface PageFollowingDeps {
  browserShown(): boolean;
  /** The page the browser shows now, to see that it is still the same once a document has loaded. */
  shownUrl(): string | null;
  current(): { path: string; resources: readonly Resource[] } | null;
  autoLoadLinks(): readonly AutoLoadLink[];
  dropAutoLoadDocument(path: string): void;
  projects(): readonly { id: string }[];
  projectPages(): readonly ProjectPage[];
  focusProject(id: string): void;
  loadResources(path: string): Promise<readonly Resource[]>;
  /** Makes the document current (source `group`) and follows it in the sidebar. */
  activate(path: string): Promise<unknown>;
  log?(message: string, error: unknown): void;
}

export function createPageFollowing(deps: PageFollowingDeps): { pageShown(url: string): Promise<void> } {
  let lastKey: string | null = null;
  return {
    async pageShown(url) {
      const key = pageKey(url);
      if (key === lastKey || !deps.browserShown()) return;
      lastKey = key;
      if (key === null) return;
      const current = deps.current();
      if (current && documentHoldsPage(current.resources, url)) return;
      const keys = visitedKeys(url);
      for (const candidate of followCandidates(url, current?.path ?? null, deps.autoLoadLinks(), deps.projects(), deps.projectPages())) {
        if (candidate.kind === "project") return deps.focusProject(candidate.id);
        let resources: readonly Resource[];
        try {
          resources = await deps.loadResources(candidate.path);
        } catch (error) {
          (deps.log ?? console.error)("Auto-load document:", error);
          deps.dropAutoLoadDocument(candidate.path);
          continue;
        }
        const shown = deps.shownUrl();
        if (shown === null || pageKey(shown) !== key) return;
        if (autoLoadKeys(resources).some((autoKey) => keys.includes(autoKey))) {
          await deps.activate(candidate.path);
          return;
        }
      }
    },
  };
}
