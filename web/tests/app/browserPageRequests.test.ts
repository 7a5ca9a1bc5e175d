// What the browser's menu and strip ask of the workspace, against a small
// in-memory workspace: the lists they change and the notice each one shows.
import { describe, expect, it } from "vitest";
import type { BrowserQuickLink, ProjectPage } from "../../src/model/appState/types";
import type { Resource } from "../../src/model/documents/types";
import { handleAddResource, handleClip, handleProjectPageToggle, handleQuickLinkToggle, type BrowserPageRequestDeps } from "../../src/app/browserFrame";

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function workspace(start: { links?: BrowserQuickLink[]; pages?: ProjectPage[]; document?: { path: string; resources: Resource[] } | null; appendFails?: boolean } = {}) {
  const state = { links: start.links ?? [], pages: start.pages ?? [], notices: [] as string[], added: [] as [string, unknown][], body: "# Plan\n" };
  const deps: BrowserPageRequestDeps = {
    quickLinks: () => state.links,
    setQuickLinks: (links) => void (state.links = links),
    projects: () => [{ id: "p", name: "Alpha" }],
    projectPages: () => state.pages,
    setProjectPages: (pages) => void (state.pages = pages),
    currentDocument: () => (start.document === undefined ? { path: "/lib/Plan.md", resources: [] } : start.document),
    addWebsite: (path, website) => void state.added.push([path, website]),
    addTask: (path, text) => void state.added.push([path, { task: text }]),
    addNote: (path, note) => void state.added.push([path, { note }]),
    appendToDocument: async (path, clip) => {
      if (start.appendFails) throw new Error("document busy");
      state.added.push([path, { appended: clip.text }]);
    },
    notice: async (message) => void state.notices.push(message),
    newId: () => "link-new",
    log: () => {},
  };
  return { state, deps };
}

const website = (url: string, extra: Partial<Resource> = {}): Resource => ({ id: `r-${url}`, type: "website", title: url, url, createdAt: new Date(0), ...extra }) as Resource;

describe("a page pinned to or taken off the Quick Links", () => {
  const docs: BrowserQuickLink = { id: "link-1", url: "https://docs.example/guide/", title: "Guide" };

  it.each([
    ["adds it with its trimmed title and icon", { url: "https://c.example/x", title: "  C  ", icon: "https://c.example/i.png", keep: true }, [docs, { id: "link-new", url: "https://c.example/x", title: "C", icon: "https://c.example/i.png" }], "Added to Quick Links"],
    ["names an untitled page after its host without www.", { url: "https://www.c.example/", title: " ", icon: null, keep: true }, [docs, { id: "link-new", url: "https://www.c.example/", title: "c.example" }], "Added to Quick Links"],
    ["keeps the one link of a page already pinned", { url: "https://www.docs.example/guide", title: "again", icon: null, keep: true }, [docs], "Added to Quick Links"],
    ["removes every link of the page", { url: "https://docs.example/guide", title: "", icon: null, keep: false }, [], "Removed from Quick Links"],
  ])("%s", (_, payload, links, notice) => {
    const { state, deps } = workspace({ links: [docs] });
    handleQuickLinkToggle(deps, payload);
    expect(state.links).toEqual(links);
    expect(state.notices).toEqual([notice]);
  });

  // The saved list holds at most 100 links; a link past that would be gone at the next start.
  it.each([
    ["refuses a new page", "https://new.example/", Array.from({ length: 100 }, (_, i) => ({ id: `link-${i}`, url: `https://s${i}.example/`, title: "" })), "Quick Links are full. Remove one to add this page."],
    ["still answers for a page already pinned", "https://s7.example/", Array.from({ length: 100 }, (_, i) => ({ id: `link-${i}`, url: `https://s${i}.example/`, title: "" })), "Added to Quick Links"],
  ])("with a full list, %s", (_, url, links, notice) => {
    const { state, deps } = workspace({ links });
    handleQuickLinkToggle(deps, { url, title: "New", icon: null, keep: true });
    expect(state.links).toEqual(links);
    expect(state.notices).toEqual([notice]);
  });

  it.each([
    ["no web address", { url: "about:blank", title: "", icon: null, keep: true }],
    ["no keep flag", { url: "https://c.example/", title: "" }],
    ["not a record", "https://c.example/"],
  ])("ignores a request with %s", (_, payload) => {
    const { state, deps } = workspace({ links: [docs] });
    handleQuickLinkToggle(deps, payload);
    expect(state.links).toEqual([docs]);
    expect(state.notices).toEqual([]);
  });
});

describe("a page connected to or disconnected from a Project", () => {
  it("connects and disconnects, naming the Project", () => {
    const { state, deps } = workspace();
    handleProjectPageToggle(deps, { projectId: "p", url: "https://a.example/docs", title: "Docs", keep: true });
    expect(state.pages).toEqual([{ projectId: "p", url: "https://a.example/docs", title: "Docs" }]);
    handleProjectPageToggle(deps, { projectId: "p", url: "https://a.example/docs/", title: "Docs", keep: false });
    expect(state.pages).toEqual([]);
    expect(state.notices).toEqual(["Connected to Alpha", "Disconnected from Alpha"]);
  });

  it("ignores a Project that does not exist", () => {
    const { state, deps } = workspace();
    handleProjectPageToggle(deps, { projectId: "gone", url: "https://a.example/", title: "", keep: true });
    expect(state.pages).toEqual([]);
    expect(state.notices).toEqual([]);
  });
});

describe("a page added to the open document's resources", () => {
  it.each([
    ["adds a new page with its trimmed title", { path: "/lib/Plan.md", resources: [] }, { url: "https://a.example/x", title: " X " }, [["/lib/Plan.md", { url: "https://a.example/x", title: "X" }]], "Added to Resources"],
    ["names an untitled link after its host", { path: "/lib/Plan.md", resources: [] }, { url: "https://www.a.example/x", title: "" }, [["/lib/Plan.md", { url: "https://www.a.example/x", title: "www.a.example" }]], "Added to Resources"],
    ["finds the page among the document's websites", { path: "/lib/Plan.md", resources: [website("https://a.example/x")] }, { url: "https://a.example/x", title: "X" }, [], "Already in Resources"],
    ["adds it again when only a deleted resource had it", { path: "/lib/Plan.md", resources: [website("https://a.example/x", { deleted: true } as Partial<Resource>)] }, { url: "https://a.example/x", title: "X" }, [["/lib/Plan.md", { url: "https://a.example/x", title: "X" }]], "Added to Resources"],
    ["asks for a document when none is open", null, { url: "https://a.example/x", title: "X" }, [], "Open a file to add resources"],
  ])("%s", (_, document, payload, added, notice) => {
    const { state, deps } = workspace({ document });
    handleAddResource(deps, { canGoBack: false, canGoForward: false, loading: false, muted: false, ...payload });
    expect(state.added).toEqual(added);
    expect(state.notices).toEqual([notice]);
  });

  it("ignores an address that is not a web page", () => {
    const { state, deps } = workspace();
    handleAddResource(deps, { url: "file:///etc/passwd", title: "x" });
    expect(state.added).toEqual([]);
    expect(state.notices).toEqual([]);
  });
});

describe("text clipped from a page", () => {
  const clip = (target: string, text = "  Doors open\n at  nine  ") => ({ target, text, url: "https://venue.example/events (new)", title: "Events [2026]" });

  it.each([
    ["a task from the text", "task", [["/lib/Plan.md", { task: "Doors open at nine" }]], "Added to Tasks"],
    ["a note titled by the text, the page its content", "note", [["/lib/Plan.md", { note: { title: "Doors open at nine", content: "[Events \\[2026\\]](https://venue.example/events%20%28new%29)" } }]], "Added to Notes"],
    ["the end of the document otherwise", "document", [["/lib/Plan.md", { appended: "  Doors open\n at  nine  " }]], "Added to the end of the document"],
  ])("goes to %s", async (_, target, added, notice) => {
    const { state, deps } = workspace();
    handleClip(deps, clip(target));
    await settle();
    expect(state.added).toEqual(added);
    expect(state.notices).toEqual([notice]);
  });

  it("says so when the document could not take it", async () => {
    const { state, deps } = workspace({ appendFails: true });
    handleClip(deps, clip("document"));
    await settle();
    expect(state.notices).toEqual(["Couldn't add to the document"]);
  });

  it("asks for a document when none is open, and ignores a clip of only white space", async () => {
    const none = workspace({ document: null });
    handleClip(none.deps, clip("task"));
    const blank = workspace();
    handleClip(blank.deps, clip("task", " \n\t "));
    await settle();
    expect(none.state.notices).toEqual(["Open a file to add this to"]);
    expect([blank.state.added, blank.state.notices]).toEqual([[], []]);
  });
});
