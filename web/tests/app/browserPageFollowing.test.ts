// Following the browser: which document or Project a visited page brings up,
// tried in rank order against an in-memory workspace.
import { describe, expect, it } from "vitest";
import type { ProjectPage } from "../../src/model/appState/types";
import type { Resource } from "../../src/model/documents/types";
import {
  autoLoadLinksFor, createPageFollowing, focusProjectFromPage, followCandidates, type AutoLoadLink, type PageFollowingDeps, type ProjectFocusDeps,
} from "../../src/app/browserFrame";

const site = (url: string, extra: Partial<Resource> = {}): Resource => ({ id: `r-${url}`, type: "website", title: "", url, createdAt: new Date(0), ...extra }) as Resource;
const autoLoading = (url: string, wholeSite = false) => site(url, { autoLoadFile: true, ...(wholeSite ? { autoLoadFileSite: true } : {}) } as Partial<Resource>);

describe("auto-load links", () => {
  it("takes every loaded document's keys and keeps those of documents not loaded", () => {
    const links: AutoLoadLink[] = [{ key: "a.example/x", filePath: "/lib/Old.md" }, { key: "gone.example", filePath: "/lib/Plan.md" }];
    expect(autoLoadLinksFor(links, { "/lib/Plan.md": { resources: [autoLoading("https://docs.example/guide/"), autoLoading("https://news.example/today", true), site("https://plain.example/")] } })).toEqual([
      { key: "a.example/x", filePath: "/lib/Old.md" },
      { key: "docs.example/guide", filePath: "/lib/Plan.md" },
      { key: "site:news.example", filePath: "/lib/Plan.md" },
    ]);
  });
});

describe("whom a visited page brings up", () => {
  const pages: ProjectPage[] = [
    { projectId: "alpha", url: "https://docs.example/guide", title: "" },
    { projectId: "beta", url: "https://docs.example/", title: "", site: true },
    { projectId: "gone", url: "https://docs.example/guide", title: "" },
  ];
  const projects = [{ id: "alpha" }, { id: "beta" }];

  it.each([
    ["the page's own key outranks its site; documents go first on a tie", [{ key: "site:docs.example", filePath: "/lib/Site.md" }, { key: "docs.example/guide", filePath: "/lib/Guide.md" }], null,
      ["document:/lib/Guide.md", "project:alpha", "document:/lib/Site.md", "project:beta"]],
    ["the current document is left out", [{ key: "docs.example/guide", filePath: "/lib/Guide.md" }], "/lib/Guide.md", ["project:alpha", "project:beta"]],
  ])("%s", (_, links, current, order) => {
    const found = followCandidates("https://www.docs.example/guide/", current, links, projects, pages);
    expect(found.map((candidate) => (candidate.kind === "document" ? `document:${candidate.path}` : `project:${candidate.id}`))).toEqual(order);
  });
});

function following(over: Partial<PageFollowingDeps> & { data?: Record<string, Resource[]> } = {}) {
  const log = { focused: [] as string[], activated: [] as string[], dropped: [] as string[], loaded: [] as string[] };
  let shown = "https://docs.example/guide";
  const deps: PageFollowingDeps = {
    browserShown: () => true,
    shownUrl: () => shown,
    current: () => ({ path: "/lib/Now.md", resources: [] }),
    autoLoadLinks: () => [
      { key: "docs.example/guide", filePath: "/lib/Broken.md" },
      { key: "docs.example/guide", filePath: "/lib/Stale.md" },
      { key: "site:docs.example", filePath: "/lib/Guide.md" },
    ],
    dropAutoLoadDocument: (path) => void log.dropped.push(path),
    projects: () => [{ id: "beta" }],
    projectPages: () => [],
    focusProject: (id) => void log.focused.push(id),
    loadResources: async (path) => {
      log.loaded.push(path);
      const data = over.data?.[path];
      if (!data) throw new Error("unreadable");
      return data;
    },
    activate: async (path) => void log.activated.push(path),
    log: () => {},
    ...over,
  };
  return { log, follow: createPageFollowing(deps), show: (url: string) => void (shown = url) };
}

describe("following the browser", () => {
  const data = { "/lib/Stale.md": [site("https://docs.example/guide")], "/lib/Guide.md": [autoLoading("https://docs.example/", true)] };

  it("drops a document that cannot be read, skips one that no longer auto-loads the page, and opens the next", async () => {
    const { log, follow } = following({ data });
    await follow.pageShown("https://docs.example/guide");
    expect(log.loaded).toEqual(["/lib/Broken.md", "/lib/Stale.md", "/lib/Guide.md"]);
    expect(log.dropped).toEqual(["/lib/Broken.md"]);
    expect(log.activated).toEqual(["/lib/Guide.md"]);
    // The same page again is no news.
    await follow.pageShown("https://docs.example/guide/");
    expect(log.loaded).toHaveLength(3);
  });

  it("focuses a Project that ranks first, and stops there", async () => {
    const { log, follow } = following({ data, autoLoadLinks: () => [{ key: "site:docs.example", filePath: "/lib/Guide.md" }], projectPages: () => [{ projectId: "beta", url: "https://docs.example/guide", title: "" }] });
    await follow.pageShown("https://docs.example/guide");
    expect([log.focused, log.loaded]).toEqual([["beta"], []]);
  });

  it.each([
    ["while the browser is hidden", { browserShown: () => false }],
    ["when the current document lists the page", { current: () => ({ path: "/lib/Now.md", resources: [site("https://docs.example/guide/")] }) }],
    ["when the current document auto-loads its site", { current: () => ({ path: "/lib/Now.md", resources: [autoLoading("https://docs.example/", true)] }) }],
  ])("brings nothing up %s", async (_, over) => {
    const { log, follow } = following({ data, ...over });
    await follow.pageShown("https://docs.example/guide");
    expect([log.loaded, log.focused, log.activated]).toEqual([[], [], []]);
  });

  it("opens nothing once the browser has moved on to another page", async () => {
    const { log, follow, show } = following({ data: { "/lib/Guide.md": data["/lib/Guide.md"] }, autoLoadLinks: () => [{ key: "site:docs.example", filePath: "/lib/Guide.md" }] });
    show("https://elsewhere.example/");
    await follow.pageShown("https://docs.example/guide");
    expect(log.activated).toEqual([]);
  });
});

describe("a Project brought up by the page", () => {
  function focus(over: Partial<ProjectFocusDeps> = {}) {
    const log = { selected: [] as string[][], tabs: [] as string[], activated: [] as string[] };
    const deps: ProjectFocusDeps = {
      activeProjectIds: () => ["alpha"],
      combineAnd: () => false,
      setActiveProjectIds: (ids) => void log.selected.push(ids),
      currentTab: () => ({ key: "alpha", projectIds: ["alpha"] }),
      projectsOf: () => ["alpha"],
      activeFile: () => "/lib/Alpha.md",
      selectTab: (key) => void log.tabs.push(key),
      rememberedFile: () => "/lib/Beta.md",
      activate: (path) => void log.activated.push(path),
      ...over,
    };
    return { log, deps };
  }

  it.each([
    ["joins the selection, takes its tab and opens its remembered document", "beta", {}, { selected: [["alpha", "beta"]], tabs: ["beta"], activated: ["/lib/Beta.md"] }],
    ["becomes the only Project with the combination and", "beta", { combineAnd: () => true }, { selected: [["beta"]], tabs: ["beta"], activated: ["/lib/Beta.md"] }],
    ["does nothing when its tab already shows the current document", "alpha", {}, { selected: [], tabs: [], activated: [] }],
    ["opens no document it already shows", "beta", { rememberedFile: () => "/lib/Alpha.md" }, { selected: [["alpha", "beta"]], tabs: ["beta"], activated: [] }],
  ])("%s", (_, id, over, expected) => {
    const { log, deps } = focus(over);
    focusProjectFromPage(deps, id);
    expect(log).toEqual(expected);
  });
});
