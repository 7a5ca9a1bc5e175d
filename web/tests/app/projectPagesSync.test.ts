// The Projects' webpages kept in step between the saved list, each Project
// folder's pages file and the browser's menu, over in-memory files.
import { describe, expect, it } from "vitest";
import type { ProjectPage } from "../../src/model/appState/types";
import { encodeProjectPagesFile } from "../../src/model/browser/projectPages";
import { PAGES_READ_FAILED, PAGES_SAVE_FAILED, startProjectPagesSync, type PagesProject } from "../../src/app/browserFrame";

const ALPHA = "/lib/Alpha -- Project/.velmar-pages.json";
const BETA = "/lib/Beta -- Project/.velmar-pages.json";
const page = (projectId: string, url: string, extra: Partial<ProjectPage> = {}): ProjectPage => ({ projectId, url, title: "", ...extra });
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function harness(start: { files?: Record<string, string>; pages?: ProjectPage[]; failWrites?: boolean; running?: boolean } = {}) {
  const files = new Map(Object.entries(start.files ?? {}));
  const state = {
    projects: [
      { id: "alpha", name: "Alpha", folderPath: "/lib/Alpha -- Project" },
      { id: "beta", name: "Beta", folderPath: "/lib/Beta -- Project" },
    ] as PagesProject[],
    pages: start.pages ?? [],
    running: start.running ?? true,
  };
  const listeners = new Set<() => void>();
  const changed = () => listeners.forEach((listener) => listener());
  const writes: string[] = [];
  const sent: unknown[] = [];
  const logged: string[] = [];
  const stop = startProjectPagesSync({
    projects: () => state.projects,
    pages: () => state.pages,
    setPages: (pages) => {
      state.pages = pages;
      changed();
    },
    running: () => state.running,
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    readText: async (path) => {
      const text = files.get(path);
      if (text === undefined) throw Object.assign(new Error("No such file or directory"), { code: "missing" });
      return text;
    },
    writeText: async (path, text) => {
      writes.push(path);
      if (start.failWrites) throw new Error("disk full");
      files.set(path, text);
    },
    setBrowserProjects: async (projects) => void sent.push(projects),
    log: (message) => void logged.push(message),
  });
  return { files, state, changed, writes, sent, logged, stop };
}

describe("Project pages files", () => {
  it("merges each file once, writes a file for saved pages that had none, and tells the browser", async () => {
    const h = harness({ files: { [ALPHA]: encodeProjectPagesFile([page("alpha", "https://a.example/docs", { title: "Docs" })]) }, pages: [page("beta", "https://b.example/", { site: true })] });
    await settle();
    expect(h.state.pages).toEqual([page("beta", "https://b.example/", { site: true }), page("alpha", "https://a.example/docs", { title: "Docs" })]);
    // Alpha's file already says what it holds; Beta gets one.
    expect(h.writes).toEqual([BETA]);
    expect(h.files.get(BETA)).toBe(encodeProjectPagesFile([page("beta", "https://b.example/", { site: true })]));
    expect(h.sent.at(-1)).toEqual([
      { id: "alpha", name: "Alpha", keys: ["a.example/docs"] },
      { id: "beta", name: "Beta", keys: ["site:b.example"] },
    ]);
    h.changed();
    await settle();
    expect(h.writes).toEqual([BETA]);
    h.stop();
  });

  it("rewrites a Project's file when its pages change, down to an empty list", async () => {
    const h = harness({ pages: [page("alpha", "https://a.example/x")] });
    await settle();
    h.state.pages = [];
    h.changed();
    await settle();
    expect(h.writes).toEqual([ALPHA, ALPHA]);
    expect(h.files.get(ALPHA)).toBe(encodeProjectPagesFile([]));
    // Beta never had pages or a file.
    expect(h.files.has(BETA)).toBe(false);
    h.stop();
  });

  it("leaves a file it could not read until the Project's pages change", async () => {
    const h = harness({ files: { [ALPHA]: "{ not json" }, pages: [page("alpha", "https://a.example/x")] });
    await settle();
    expect(h.logged).toEqual([PAGES_READ_FAILED]);
    expect(h.writes).toEqual([]);
    expect(h.state.pages).toEqual([page("alpha", "https://a.example/x")]);
    h.state.pages = [...h.state.pages, page("alpha", "https://a.example/y")];
    h.changed();
    await settle();
    expect(h.writes).toEqual([ALPHA]);
    h.stop();
  });

  it("logs a failed save and tries again on the next change", async () => {
    const h = harness({ pages: [page("alpha", "https://a.example/x")], failWrites: true });
    await settle();
    expect(h.logged).toEqual([PAGES_SAVE_FAILED]);
    h.changed();
    await settle();
    expect(h.writes).toEqual([ALPHA, ALPHA]);
    h.stop();
  });

  it("drops the pages of a Project that no longer exists", async () => {
    const h = harness({ pages: [page("alpha", "https://a.example/x"), page("gone", "https://g.example/")] });
    await settle();
    expect(h.state.pages).toEqual([page("alpha", "https://a.example/x")]);
    h.stop();
  });

  it("reads, writes and tells nothing until the workspace runs", async () => {
    const h = harness({ pages: [page("alpha", "https://a.example/x")], running: false });
    h.changed();
    await settle();
    expect([h.writes, h.sent]).toEqual([[], []]);
    h.state.running = true;
    h.changed();
    await settle();
    expect(h.writes).toEqual([ALPHA]);
    expect(h.sent).toHaveLength(1);
    h.stop();
  });
});
