// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TabOverview } from "../../src/app/tabOverview";
import { withoutDocuments } from "../../src/app/externalChanges";
import { createStateCell, DocumentSet } from "../../src/stores/activation";
import { DocumentStore, OpenDocumentCoordinator } from "../../src/stores/documentStore";
import { documentCodec } from "../../src/model/documents";
import type { SidebarTab } from "../../src/model/sidebarLists";
import { MemoryFiles } from "../stores/documentStore/memoryFiles";

const OVERVIEW = "/w/P/Launch.md";
const NOTE = "/w/P/note.md";
const OTHER = "/w/Q/other.md";
const LAUNCH: SidebarTab = { key: "p1", label: "Launch", projectIds: ["p1"] };
const BOTH: SidebarTab = { key: "__and__", label: "Launch + Other", projectIds: ["p1", "p2"] };

const BASE = {
  appMode: "editor",
  projects: [
    { id: "p1", name: "Launch", folderPath: "/w/P", overviewFile: "Launch.md" },
    { id: "p2", name: "Other", folderPath: "/w/Q" },
  ],
  fileTree: [
    { name: "P", path: "/w/P", type: "folder", children: [{ name: "Launch.md", path: OVERVIEW, type: "file" }, { name: "note.md", path: NOTE, type: "file" }] },
    { name: "Q", path: "/w/Q", type: "folder", children: [{ name: "other.md", path: OTHER, type: "file" }] },
  ],
};

let files: MemoryFiles;
let documents: DocumentSet;
let settings: ReturnType<typeof createStateCell<Record<string, unknown>>>;
let tab: SidebarTab;
let initialOpenDone: boolean;
let rule: TabOverview;
let stops: (() => void)[];

beforeEach(() => {
  vi.useFakeTimers();
  files = new MemoryFiles();
  for (const path of [OVERVIEW, NOTE, OTHER]) files.put(path, `# ${path}\n`);
  const store = new DocumentStore(files, documentCodec);
  documents = new DocumentSet({ store, coordinator: new OpenDocumentCoordinator(store), showErrorToast: () => undefined, forgetFile: () => undefined, handleExternalDocumentChange: () => undefined });
  settings = createStateCell<Record<string, unknown>>(BASE);
  tab = LAUNCH;
  initialOpenDone = true;
  rule = new TabOverview({ documents, settings: () => settings.get(), currentTab: () => tab, initialOpenDone: () => initialOpenDone });
  stops = [documents.start(), rule.start()];
});
afterEach(() => {
  for (const stop of stops) stop();
  vi.useRealTimers();
});

const active = () => documents.state.get().activeFile;
const settle = () => vi.advanceTimersByTimeAsync(10);
const open = (path: string) => documents.requestDocumentActivation({ path, source: "group" });
/** The current document leaves the page as a deleted one does; `patch` is what the same step takes out of the saved lists. */
const close = (path: string, patch: Record<string, unknown> = {}) => {
  documents.state.update((state) => withoutDocuments(state, path));
  settings.update((s) => ({ ...s, ...patch }));
};

describe("a one-Project tab shown with no current document", () => {
  it.each([
    ["opens the Project's Overview", {}, LAUNCH, true, OVERVIEW],
    ["waits for start-up to reopen the first document", {}, LAUNCH, false, null],
    ["leaves a tab that remembers a file to that file", { sidebarRememberFile: true, sidebarLastFiles: { p1: NOTE } }, LAUNCH, true, null],
    ["opens it when the tab's remembered file is not in use (tab memory off)", { sidebarRememberFile: false, sidebarLastFiles: { p1: NOTE } }, LAUNCH, true, OVERVIEW],
    ["does nothing outside the editor", { appMode: "planner" }, LAUNCH, true, null],
    ["does nothing for a tab of several Projects", {}, BOTH, true, null],
    ["never makes an Overview the tree does not list", { projects: [{ id: "p1", name: "Launch", folderPath: "/w/P", overviewFile: "Gone.md" }] }, LAUNCH, true, null],
  ] as const)("%s", async (_what, patch, shown, done, expected) => {
    settings.update((s) => ({ ...s, ...patch }));
    initialOpenDone = done;
    tab = shown;
    rule.tabChanged(shown);
    await settle();
    expect(active()).toBe(expected);
    expect(files.text("/w/P/Gone.md")).toBeUndefined();
  });

  it("leaves the tab to a document still on its way (a remembered file, or one whose opening switched the tab)", async () => {
    const release = files.holdReads(NOTE);
    const opening = open(NOTE);
    rule.tabChanged(LAUNCH);
    release();
    await opening;
    await settle();
    expect(active()).toBe(NOTE);
    expect(documents.state.get().openFiles.map((entry) => entry.path)).toEqual([NOTE]);
  });

  it("gives up the Overview when the user leaves the tab before it is read", async () => {
    const release = files.holdReads(OVERVIEW);
    rule.tabChanged(LAUNCH);
    expect(documents.state.get().opening).toBe(OVERVIEW);
    tab = { key: "p2", label: "Other", projectIds: ["p2"] };
    release();
    await settle();
    expect(active()).toBeNull();
  });
});

describe("the current document closing under a one-Project tab", () => {
  it("opens the Overview once the step that closed it has taken it out of the tab's memory", async () => {
    settings.update((s) => ({ ...s, sidebarRememberFile: true, sidebarLastFiles: { p1: NOTE } }));
    await open(NOTE);
    close(NOTE, { sidebarLastFiles: {} });
    await settle();
    expect(active()).toBe(OVERVIEW);
  });

  it("while another document is on its way, leaves the editor to it", async () => {
    await open(NOTE);
    const release = files.holdReads(OTHER);
    const opening = open(OTHER);
    close(NOTE);
    await settle();
    release();
    await opening;
    await settle();
    expect(active()).toBe(OTHER);
    expect(documents.state.get().openFiles.map((entry) => entry.path)).toEqual([OTHER]);
  });

  it("does not bring back an Overview that just closed, not even on a tab change, until another document was current", async () => {
    await open(OVERVIEW);
    close(OVERVIEW);
    await settle();
    expect(active()).toBeNull();
    rule.tabChanged(LAUNCH);
    await settle();
    expect(active()).toBeNull();

    await open(NOTE);
    close(NOTE);
    await settle();
    expect(active()).toBe(OVERVIEW);
  });

  it("after closing one Project's Overview, leaves the editor empty, while another Project's tab still shows its own", async () => {
    settings.update((s) => ({ ...s, projects: [BASE.projects[0], { ...BASE.projects[1], overviewFile: "other.md" }] }));
    tab = { key: "p2", label: "Other", projectIds: ["p2"] };
    await open(OVERVIEW);
    close(OVERVIEW);
    await settle();
    expect(active()).toBeNull();
    rule.tabChanged(tab);
    await settle();
    expect(active()).toBe(OTHER);
  });

  it("does nothing before start-up has reopened the first document", async () => {
    await open(NOTE);
    initialOpenDone = false;
    close(NOTE);
    await settle();
    expect(active()).toBeNull();
  });
});
