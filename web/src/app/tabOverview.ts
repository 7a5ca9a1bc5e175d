// An empty editor under a tab holding one Project shows that Project's
// Overview: after the tab changes, and after the current document closed.
// Nothing opens before start-up has reopened its document, while another
// document is on its way, when the tab remembers a file of its own, or when
// the document that just closed was an Overview: closing one leaves the editor
// empty, and no tab brings that one straight back.
import type { DocumentSet } from "../stores/activation";
import type { SidebarTab } from "../model/sidebarLists";
import type { FileTreeNode } from "../model/appState/types";
import { existingOverviewFile, overviewFilePath } from "../model/sidebar";
import type { FrameData } from "./applyLoadedState";

export interface TabOverviewDeps {
  documents: Pick<DocumentSet, "state" | "activationPending" | "requestDocumentActivation">;
  settings(): FrameData;
  currentTab(): SidebarTab;
  /** Start-up has reopened (or given up on) the last document. */
  initialOpenDone(): boolean;
}

interface ProjectFields { id?: unknown; folderPath?: unknown; overviewFile?: unknown }

const projectsOf = (settings: FrameData) => (Array.isArray(settings.projects) ? (settings.projects as ProjectFields[]) : []);
const overviewOf = (project: ProjectFields) => ({
  folderPath: typeof project.folderPath === "string" ? project.folderPath : undefined,
  overviewFile: typeof project.overviewFile === "string" ? project.overviewFile : undefined,
});

export class TabOverview {
  /** The Overview that closed last, while nothing has been current since. */
  #closedOverview: string | null = null;

  constructor(private readonly deps: TabOverviewDeps) {}

  /** Watches the current document; the returned function stops it. */
  start(): () => void {
    const { state } = this.deps.documents;
    let last = state.get().activeFile;
    let stopped = false;
    const stop = state.subscribe(() => {
      const active = state.get().activeFile;
      if (active === last) return;
      const closed = last;
      last = active;
      if (active !== null) {
        this.#closedOverview = null;
        return;
      }
      if (closed === null) return;
      const wasOverview = projectsOf(this.deps.settings()).some((project) => overviewFilePath(overviewOf(project)) === closed);
      this.#closedOverview = wasOverview ? closed : null;
      if (wasOverview) return;
      // The step that closed it also takes the path out of the saved lists (a tab's remembered file among them): look once it is done.
      queueMicrotask(() => {
        if (!stopped) this.#consider(this.deps.currentTab());
      });
    });
    return () => {
      stopped = true;
      stop();
    };
  }

  /** The current tab changed; the tab's own memory and the editor's view have had their turn. */
  tabChanged(tab: SidebarTab): void {
    this.#consider(tab);
  }

  #consider(tab: SidebarTab): void {
    const { documents, settings: read } = this.deps;
    const settings = read();
    if (!this.deps.initialOpenDone() || (settings.appMode ?? "editor") !== "editor") return;
    const state = documents.state.get();
    if (state.activeFile !== null || state.pendingUnlock !== null || documents.activationPending || tab.projectIds.length !== 1) return;
    if (settings.sidebarRememberFile === true && typeof (settings.sidebarLastFiles as Record<string, unknown> | undefined)?.[tab.key] === "string") return;
    const project = projectsOf(settings).find((candidate) => candidate.id === tab.projectIds[0]);
    const tree = Array.isArray(settings.fileTree) ? (settings.fileTree as FileTreeNode[]) : [];
    const path = project ? existingOverviewFile(tree, overviewOf(project)) : null;
    if (path === null || path === this.#closedOverview) return;
    // Given up when the user goes elsewhere before it is read.
    const stillWanted = () => this.deps.currentTab().key === tab.key && (this.deps.settings().appMode ?? "editor") === "editor";
    documents.requestDocumentActivation({ path, source: "group", assertActive: stillWanted }).catch((error: unknown) => console.error("Opening the tab's Overview failed:", error));
  }
}
