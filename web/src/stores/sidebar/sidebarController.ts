// The sidebar's service: what the tree and the lists show comes from the
// frame's saved settings; presses open documents through activation, and
// the Recent list follows the document made current.
import { createStateCell, type DocumentSet, type StateCell } from "../activation";
import type { FileTreeNode } from "../../model/appState";
import { addRoots, findNode, removeNodes, renamedFileName, searchFolders, setExpanded, type SearchResult } from "../../model/libraryTree";
import {
  adoptLegacyFavorites, ALL_SCOPE, AND_TAB, clickSelection, currentTab, followingTab, indexInFullList, insertDropped, NO_PROJECT_TAB, pushRecent, sidebarTabs, steppedTab, toggleFavorite, toggleIn,
  type ClickModifiers, type ListSelection, type SidebarTab,
} from "../../model/sidebarLists";
import { documentProjectIds, projectIndex, visibilityModeOf, type Group, type Project } from "../../model/projectLayout";
import { entryNameProblem } from "../../platform/native";
import { moveShownItem, rememberCollectionFile, type CollectionFiles } from "../../model/sidebar";
import { basename, joinPath, parentPath } from "../../platform/paths";
import {
  moveDocumentToFolder, moveFailure, movesWithResources, relocateDocument, RENAME_FAILED, ResourcesMoveTogether, type MoveBarrierStore, type RelocateDeps,
} from "./moveDocument";
import { HeaderClicks } from "./headerClicks";
import { SidebarSearch, realTimers, type SearchTimers } from "./sidebarSearch";
import { PathOperations } from "../pathOperations";

type Settings = Record<string, unknown>;

export interface SidebarClient {
  pickWorkspaceGrants(): Promise<unknown>;
  readDirectory(path: string): Promise<FileTreeNode>;
  moveEntry(path: string, destinationPath: string): Promise<{ newPath: string }>;
  renameEntry(path: string, newName: string): Promise<{ newPath: string }>;
  searchFiles(requestId: string, folderPaths: string[], query: string): Promise<{ requestId: string; results: SearchResult[] }>;
  cancelSearch(requestId: string): Promise<unknown>;
}

export interface SidebarDeps {
  settings: StateCell<Settings>;
  updateSettings(patch: Settings): void;
  documents: DocumentSet;
  store: MoveBarrierStore;
  client: SidebarClient;
  /** The frame has applied the saved state; before that nothing is recorded. */
  isReady(): boolean;
  /** Settles once the saved state is loaded and applied. */
  whenReady(): Promise<void>;
  showErrorToast(text: string): void;
  /** Shows the editor (a double click opens a document there). */
  showEditor(): void;
  /** Brings a followed document's Folder row into view once it is drawn. */
  revealFolderRow?(path: string): void;
  /** A Folder or Project view follows a tab made current; answers the document it is making current, if any. */
  followTabView?(tab: SidebarTab): string | null;
  /** A tab became current, after its remembered document and the editor's view have had their turn. */
  tabChanged?(tab: SidebarTab): void;
  /** Shows the tree's row for naming a new document in `folder`. */
  openNewFileRow(folder: string): void;
  /** Plans a document on a planner day (week 1 is the second week shown). */
  dropInPlanner(path: string, day: string, week: number, point: { x: number; y: number }): void;
  /** Places a document on a board column at an index of its full list. */
  dropOnBoardColumn?(path: string, boardId: string, columnId: string, index: number): void;
  /** Puts documents a Folder lists at a place (an index of its stored list) in that list; the frame records it for Undo. */
  relistInFolder(folderId: string, paths: readonly string[], index: number): void;
  /** Records a change of Next that Undo puts back, with its toast. */
  recordNextChange(before: readonly string[], after: readonly string[], message: string): void;
  /** Records the tree as it was before a change, for Undo. */
  recordTreeChange(before: readonly FileTreeNode[]): void;
  /** Records a change of the Folders' order for Undo, with the Folders as they were. */
  recordFolderOrder(before: unknown): void;
  /** Records a rename, for Undo. */
  recordRename(fromPath: string, toPath: string): void;
  /** Runs work that records its entry at the end, so an undo pressed meanwhile waits for that entry. */
  recording<T>(work: () => Promise<T>): Promise<T>;
  /** Marks a move or rename as the frame's own before it happens. */
  noteOwnMove(from: string, to: string): void;
  /** Writes pending chat drafts to their files, which move with their document. */
  saveChatDrafts(): Promise<void>;
  /** Whether the Markdown document has a managed Resources folder. */
  hasResourceFolder(path: string): Promise<boolean>;
  /** Renames a document together with its Resources folder (a layout relocation that reloads the page and keeps its own undo); whether it went ahead. */
  renameWithResources(path: string, name: string): Promise<boolean>;
  /** Saves the app state now, even with nothing left in the library (an emptied tree is the user's choice). */
  saveNow(): void;
  /** Takes the paths that are no longer on disk out of every saved list as well. */
  forgetGone(paths: readonly string[]): Promise<void>;
  /** One folder chosen for a Project: moved into it ("adopted"), to be connected where it is ("connect"), or cancelled. */
  offerToAdopt?(path: string): Promise<"adopted" | "connect" | null>;
  /** How chosen folders join the tree: only their own documents (`flat`) or everything under them; null cancels. */
  chooseFolderMode?(paths: readonly string[]): Promise<"flat" | "tree" | null>;
  /** Folders just added as tree roots (linking them to Projects, checking their grants). */
  foldersAdded?(paths: readonly string[]): Promise<void>;
  timers?: SearchTimers;
  /** The file operations in flight, shared with the frame's other operations on paths; its own without it. */
  pathOperations?: PathOperations;
}

const strings = (value: unknown): string[] => (Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === "string") : []);
const records = <T>(value: unknown): T[] => (Array.isArray(value) ? value.filter((entry) => typeof entry?.id === "string") : []);

export const DRAFT_BEFORE_RENAME = "Save the pending chat draft before renaming its files.";
export const DRAFT_BEFORE_MOVE = "Save the pending chat draft before moving its files.";
export const READ_FOLDER_FAILED = "Couldn't read that folder. Please try choosing it again.";
export const REMOVE_UNSAVED = "Couldn't remove the item because some changes are not saved yet.";

/** A drop of documents already in Next only reorders it; new ones land at the top, the bottom or between. */
function nextDropMessage(before: readonly string[], dropped: readonly string[], at: number): string {
  if (dropped.every((path) => before.includes(path))) return "Updated Next order";
  if (at <= 0) return "Added to top of Next";
  return at >= before.length ? "Added to bottom of Next" : "Updated Next order";
}

export class SidebarController {
  readonly selection: StateCell<ListSelection> = createStateCell<ListSelection>({ selected: new Set(), anchor: null });
  readonly search: SidebarSearch;
  /** Grows with each request to open the sidebar search (the search command). */
  readonly searchRequests: StateCell<number> = createStateCell(0);
  /** The Recent row the arrow keys last opened; while set, Recent keeps the order it had. */
  readonly recentKeyWalk: StateCell<string | null> = createStateCell<string | null>(null);
  /** The Folder shown alone (not saved). */
  #favoritesAdopted = false;
  #heldRecent: string[] = [];
  readonly focusedFolder: StateCell<string | null> = createStateCell<string | null>(null);
  readonly headerClicks: HeaderClicks;
  /** The document whose name is being edited in place (not saved). */
  readonly renaming: StateCell<string | null> = createStateCell<string | null>(null);
  /** Paths being renamed, moved or otherwise changed on disk. */
  readonly #pathOperations: PathOperations;

  constructor(private readonly deps: SidebarDeps) {
    this.#pathOperations = deps.pathOperations ?? new PathOperations();
    this.search = new SidebarSearch(
      { search: (id, folders, query) => deps.client.searchFiles(id, folders, query), cancel: (id) => deps.client.cancelSearch(id) },
      () => searchFolders(this.libraryFolder(), this.tree(), records<Group>(this.#settings().fileGroups)),
      deps.timers ?? realTimers,
    );
    this.headerClicks = new HeaderClicks(deps.timers ?? realTimers, {
      toggle: (id) => this.toggleFolderGroup(id),
      focus: (id) => this.focusedFolder.update(() => id),
    });
  }

  #settings(): Settings {
    return this.deps.settings.get();
  }

  tree(): FileTreeNode[] {
    return (this.#settings().fileTree ?? []) as FileTreeNode[];
  }

  libraryFolder(): string | null {
    const home = this.#settings().homeFolder;
    return typeof home === "string" && home !== "" ? home : null;
  }

  /**
   * Every document made current goes to the front of Recent once the frame is
   * ready; one the stacked editors made current waits until they close.
   */
  start(): () => void {
    const { documents } = this.deps;
    let last = documents.state.get().activeFile;
    const record = () => {
      const active = documents.state.get().activeFile;
      if (active === last) return;
      last = active;
      // Another document made current ends a walk through Recent by the arrow keys.
      if (this.recentKeyWalk.get() !== null && active !== this.recentKeyWalk.get()) this.recentKeyWalk.update(() => null);
      if (active === null) return;
      if (active.startsWith("/") && this.deps.isReady()) this.#rememberInCollections(active);
      if (this.#heldRecent.includes(active)) return;
      this.#pushRecent(active);
    };
    record();
    const stop = documents.state.subscribe(record);
    const stopTab = this.#watchTab();
    return () => {
      stop();
      stopTab();
      this.search.close();
    };
  }

  #pushRecent(path: string): void {
    if (!path.startsWith("/") || !this.deps.isReady()) return;
    const recent = strings(this.#settings().recentFiles);
    if (recent[0] !== path) this.deps.updateSettings({ recentFiles: pushRecent(recent, path) });
  }

  /** The stacked editors are about to make `path` current (a block focused): Recent takes it only once they close. */
  holdRecent(path: string): void {
    this.#heldRecent = [...this.#heldRecent.filter((entry) => entry !== path), path];
  }

  /** The editor left the Folder or Project view: the documents it made current join Recent, the latest in front. */
  releaseRecent(): void {
    const held = this.#heldRecent;
    this.#heldRecent = [];
    for (const path of held) this.#pushRecent(path);
  }

  /** The Projects a document counts under; in an organised library only where it lies counts, not what links it. */
  documentProjects(): (path: string) => string[] {
    const settings = this.#settings();
    const index = projectIndex(records<Project>(settings.projects), records<Group>(settings.fileGroups));
    return documentProjectIds(index, visibilityModeOf(settings.projectLayout as { migrationStatus?: string } | undefined) === "physical");
  }

  /** The document just made current is the one each Folder listing it and each Project containing it returns to. */
  #rememberInCollections(path: string): void {
    const settings = this.#settings();
    const projects = records<Project>(settings.projects);
    const before = (typeof settings.collectionLastFiles === "object" && settings.collectionLastFiles !== null ? settings.collectionLastFiles : {}) as CollectionFiles;
    const after = rememberCollectionFile(before, path, records<Group>(settings.fileGroups), projects.map((project) => project.id), this.documentProjects());
    if (after !== before) this.deps.updateSettings({ collectionLastFiles: after });
  }

  /**
   * A document opened from a list, quick search or an event is shown in the
   * sidebar: a tab holding it becomes current (remembering it for that tab
   * with tab memory on) and the Folders listing it open.
   */
  follow(path: string): void {
    const settings = this.#settings();
    const key = followingTab(this.tabs(), settings.sidebarTabKey, this.documentProjects()(path));
    const patch: Settings = {};
    if (key !== null) {
      patch.sidebarTabKey = key;
      if (settings.sidebarRememberFile === true) patch.sidebarLastFiles = { ...(settings.sidebarLastFiles as object), [key]: path };
    }
    const expanded = strings(settings.expandedGroups);
    const holding = records<Group>(settings.fileGroups).filter((group) => group.filePaths.includes(path) && !expanded.includes(group.id));
    if (holding.length > 0) patch.expandedGroups = [...expanded, ...holding.map((group) => group.id)];
    if (Object.keys(patch).length > 0) this.deps.updateSettings(patch);
  }

  // ---- tabs -----------------------------------------------------------------

  /** The sidebar's tabs as the Projects, their selection and the open documents make them now. */
  tabs(): SidebarTab[] {
    const settings = this.#settings();
    const projects = records<Project>(settings.projects);
    const covering = this.documentProjects();
    const open = this.deps.documents.state.get().openFiles;
    return sidebarTabs({
      projects,
      selected: strings(settings.activeProjectIds),
      combine: settings.projectCombineMode === "and" ? "and" : "or",
      recentOrder: settings.sidebarRecentProjects === true,
      recentFiles: strings(settings.recentFiles),
      covering,
      limit: typeof settings.sidebarTabLimit === "number" ? settings.sidebarTabLimit : 0,
      freeDocuments: projects.length > 0 && open.some((file) => covering(file.path).length === 0),
    });
  }

  currentTab(): SidebarTab {
    return currentTab(this.tabs(), this.#settings().sidebarTabKey);
  }

  /**
   * Makes a tab current. With "Remember file per tab" on, the tab's
   * remembered document opens, or the current one is remembered for it.
   */
  selectTab(key: string): void {
    const before = this.currentTab().key;
    if (!this.tabs().some((tab) => tab.key === key) || key === before) return;
    this.#lastTab = key;
    this.deps.updateSettings({ sidebarTabKey: key });
    this.#tabBecameCurrent(key);
  }

  /** The tab last seen current, so a change made any way (keys, picker, selection) is seen once. */
  #lastTab: string | null = null;

  /** The document the editor's view last moved to on its own, which no tab takes as its remembered one. */
  #viewFollowed: string | null = null;

  #tabBecameCurrent(key: string): void {
    this.#applyTabMemory(key);
    const tab = this.tabs().find((candidate) => candidate.key === key);
    if (tab) this.deps.tabChanged?.(tab);
  }

  /**
   * With tab memory on, a tab made current opens its remembered document, or
   * remembers the current one; unless it opened one, the editor's view then follows the tab.
   */
  #applyTabMemory(key: string): void {
    const settings = this.#settings();
    if (key !== NO_PROJECT_TAB && settings.sidebarRememberFile === true) {
      const remembered = ((settings.sidebarLastFiles ?? {}) as Record<string, unknown>)[key];
      const active = this.deps.documents.state.get().activeFile;
      if (typeof remembered === "string" && remembered !== active) {
        this.open(remembered, "group");
        return;
      }
      if (active !== null && active !== this.#viewFollowed) this.deps.updateSettings({ sidebarLastFiles: { ...(settings.sidebarLastFiles as object), [key]: active } });
    }
    const tab = this.tabs().find((candidate) => candidate.key === key);
    const followed = tab ? (this.deps.followTabView?.(tab) ?? null) : null;
    if (followed !== null) this.#viewFollowed = followed;
  }

  /** Follows the current tab: changes made before the frame is ready (the restored tab) only set where it starts. */
  #watchTab(): () => void {
    this.#lastTab = this.currentTab().key;
    return this.deps.settings.subscribe(() => {
      const key = this.currentTab().key;
      if (key === this.#lastTab) return;
      this.#lastTab = key;
      if (this.deps.isReady()) this.#tabBecameCurrent(key);
    });
  }

  /** The tab before or after the current one, wrapping. */
  stepTab(step: -1 | 1): void {
    this.selectTab(steppedTab(this.tabs(), this.#settings().sidebarTabKey, step).key);
  }

  /**
   * The Project at a position of the Projects list (from 0): unselected when
   * it is selected and in the current tab, else selected with its tab current.
   */
  toggleProjectAt(position: number): void {
    const settings = this.#settings();
    const project = records<Project>(settings.projects)[position];
    if (!project) return;
    const selected = strings(settings.activeProjectIds);
    if (selected.includes(project.id) && this.currentTab().projectIds.includes(project.id)) {
      this.deps.updateSettings({ activeProjectIds: selected.filter((id) => id !== project.id) });
      return;
    }
    const activeProjectIds = selected.includes(project.id) ? selected : [...selected, project.id];
    const combined = activeProjectIds.length > 1 && settings.projectCombineMode === "and";
    this.deps.updateSettings({ activeProjectIds, sidebarTabKey: combined ? AND_TAB : project.id });
  }

  /** Tabs dragged into a new order put the Projects in that order ("No project" does not count). */
  reorderProjects(order: readonly string[]): void {
    const projects = records<Project>(this.#settings().projects);
    const ranked = order.filter((key) => projects.some((project) => project.id === key));
    if (ranked.length < 2) return;
    const slots = projects.map((project) => ranked.includes(project.id));
    const queue = ranked.map((id) => projects.find((project) => project.id === id)!);
    const reordered = projects.map((project, index) => (slots[index] ? queue.shift()! : project));
    if (reordered.every((project, index) => project === projects[index])) return;
    this.deps.updateSettings({ projects: reordered });
  }

  // ---- presses ------------------------------------------------------------

  open(path: string, source: "tree" | "group"): void {
    void this.deps.documents.requestDocumentActivation({ path, source, disposition: source === "tree" ? "replace-open-set" : "add-to-open-set" }).then((result) => {
      if (source === "group" && result.status === "activated") this.followAndReveal(path);
    });
  }

  /** `follow`, then the document's Folder row is brought into view. */
  followAndReveal(path: string): void {
    this.follow(path);
    this.deps.revealFolderRow?.(path);
  }

  /**
   * A document row reached by the arrow keys opens as its list opens it; a
   * row of Next or the tree also becomes the only selection, and Recent keeps
   * its order while the keys walk through it.
   */
  openRow(path: string, list: "next" | "tree" | "folder" | "today" | "recent" | "other"): void {
    if (list === "recent") this.recentKeyWalk.update(() => path);
    if (list === "next" || list === "tree") this.selection.update(() => ({ selected: new Set([path]), anchor: path }));
    if (list === "today") {
      void this.deps.documents.requestDocumentActivation({ path, source: "today", disposition: "add-to-open-set" });
      return;
    }
    this.open(path, list === "tree" ? "tree" : "group");
  }

  /** A click on a tree row with the visible rows' paths: selection first, then open or toggle. */
  clickTreeRow(visible: readonly string[], path: string, modifiers: ClickModifiers): void {
    const outcome = clickSelection(visible, path, this.selection.get(), modifiers);
    this.selection.update(() => ({ selected: outcome.selected, anchor: outcome.anchor }));
    if (!outcome.open) return;
    const node = findNode(this.tree(), path);
    if (node?.type === "folder") this.setExpanded(path, node.expanded !== true);
    else this.open(path, "tree");
  }

  /** A double click on a document row: it opens and the editor shows. */
  async openInEditor(path: string): Promise<void> {
    const result = await this.deps.documents.requestDocumentActivation({ path, source: "tree", disposition: "replace-open-set" });
    if (result.status === "activated") this.deps.showEditor();
  }

  /** The selection keeps only the paths a Project filter still shows. */
  keepSelectionWithin(shownPaths: ReadonlySet<string>): void {
    const { selected, anchor } = this.selection.get();
    if ([...selected].every((path) => shownPaths.has(path)) && (anchor === null || shownPaths.has(anchor))) return;
    this.selection.update(() => ({ selected: new Set([...selected].filter((path) => shownPaths.has(path))), anchor: anchor !== null && shownPaths.has(anchor) ? anchor : null }));
  }

  /** A focused Folder the filter no longer shows loses the focus. */
  keepFocusWithin(shownFolderIds: ReadonlySet<string>): void {
    const focused = this.focusedFolder.get();
    if (focused !== null && !shownFolderIds.has(focused)) this.focusedFolder.update(() => null);
  }

  /** A right click selects the row unless it is already selected. */
  selectForMenu(path: string): void {
    if (this.selection.get().selected.has(path)) return;
    this.selection.update(() => ({ selected: new Set([path]), anchor: path }));
  }

  setExpanded(path: string, expanded: boolean): void {
    this.deps.updateSettings({ fileTree: setExpanded(this.tree(), path, expanded) });
  }

  /** A press on a document of the Folders list: modifiers only select, a plain press opens. */
  clickFolderFile(visible: readonly string[], path: string, modifiers: ClickModifiers): void {
    const outcome = clickSelection(visible, path, this.selection.get(), modifiers);
    this.selection.update(() => ({ selected: outcome.open ? new Set<string>() : outcome.selected, anchor: outcome.anchor }));
    if (outcome.open) this.open(path, "group");
  }

  toggleFolderGroup(id: string): void {
    const expanded = strings(this.#settings().expandedGroups);
    this.deps.updateSettings({ expandedGroups: expanded.includes(id) ? expanded.filter((entry) => entry !== id) : [...expanded, id] });
  }

  // ---- folders --------------------------------------------------------------

  /** Asks for folders and how to add them (a single one may move into the chosen Project instead), and adds each as a tree root, once. */
  async openFolder(): Promise<string[]> {
    let picked: unknown;
    try {
      picked = await this.deps.client.pickWorkspaceGrants();
    } catch (error) {
      console.error("Folder picker failed:", error);
      this.deps.showErrorToast(READ_FOLDER_FAILED);
      return [];
    }
    const paths = (Array.isArray(picked) ? picked : [])
      .map((entry) => (entry as { path?: unknown }).path)
      .filter((path): path is string => typeof path === "string" && path.startsWith("/"));
    if (paths.length === 0) return [];
    if (paths.length === 1 && this.deps.offerToAdopt && (await this.deps.offerToAdopt(paths[0])) !== "connect") return [];
    const mode = this.deps.chooseFolderMode ? await this.deps.chooseFolderMode(paths) : "tree";
    if (mode === null) return [];
    const roots: FileTreeNode[] = [];
    for (const path of paths) {
      try {
        const read = await this.deps.client.readDirectory(path);
        roots.push({ ...read, name: basename(path) || "Folder", path, type: "folder", expanded: true, mode });
      } catch (error) {
        console.error("Failed to read a chosen folder:", error);
        this.deps.showErrorToast(READ_FOLDER_FAILED);
      }
    }
    if (roots.length === 0) return [];
    // A folder chosen while the saved state is still loading would be
    // replaced by it: the tree takes the folder once that state is in place.
    await this.deps.whenReady();
    this.deps.updateSettings({ fileTree: addRoots(this.tree(), roots) });
    const added = roots.map((root) => root.path);
    await this.deps.foldersAdded?.(added);
    return added;
  }

  // ---- marks ------------------------------------------------------------------

  togglePinned(path: string): void {
    this.deps.updateSettings({ pinnedFiles: toggleIn(strings(this.#settings().pinnedFiles), path) });
  }

  /**
   * Once per session, when the saved state is in place and no repair runs:
   * favourites an older build kept in the flat list join the lists by scope.
   */
  adoptLegacyFavorites(): void {
    if (this.#favoritesAdopted) return;
    this.#favoritesAdopted = true;
    const settings = this.#settings();
    const index = projectIndex(records<Project>(settings.projects), records<Group>(settings.fileGroups));
    const byScope = adoptLegacyFavorites(strings(settings.favoriteFiles), settings.favoritesByScope as Record<string, string[]> | undefined, (path) => index.effectiveProjectIds(path));
    if (byScope) this.deps.updateSettings({ favoritesByScope: byScope, favoriteFiles: byScope[ALL_SCOPE] });
  }

  toggleFavorite(path: string): void {
    const byScope = this.#settings().favoritesByScope as Record<string, string[]> | undefined;
    this.deps.updateSettings({ favoritesByScope: toggleFavorite(byScope, path, ALL_SCOPE) });
  }

  /** Pinned or Favorites put in a new order by dragging within the list. */
  reorderList(list: "pinned" | "favorites", paths: readonly string[], index: number): void {
    const settings = this.#settings();
    if (list === "pinned") {
      this.deps.updateSettings({ pinnedFiles: insertDropped(strings(settings.pinnedFiles), paths, index) });
      return;
    }
    const byScope = (settings.favoritesByScope ?? {}) as Record<string, string[]>;
    this.deps.updateSettings({ favoritesByScope: { ...byScope, [ALL_SCOPE]: insertDropped(strings(byScope[ALL_SCOPE]), paths, index) } });
  }

  /** Documents dropped among a Folder's shown ones: the stored order, hidden documents included, takes them there. */
  reorderFolder(folderId: string, paths: readonly string[], index: number, shown: readonly string[]): void {
    const groups = (this.#settings().fileGroups ?? []) as Group[];
    const group = groups.find((candidate) => candidate.id === folderId);
    if (!group) return;
    const listed = paths.filter((path) => group.filePaths.includes(path));
    const at = indexInFullList(shown, group.filePaths, index);
    if (insertDropped(group.filePaths, listed, at).every((path, i) => path === group.filePaths[i])) return;
    this.deps.relistInFolder(folderId, listed, at);
  }

  /** A Folder header dropped among the shown ones: the Folders hidden from view keep their places. */
  reorderFolders(folderId: string, index: number, shown: readonly string[]): void {
    const groups = (this.#settings().fileGroups ?? []) as Group[];
    const after = moveShownItem(groups, shown, folderId, index, (group) => group.id);
    if (after.every((group, i) => group === groups[i])) return;
    this.deps.updateSettings({ fileGroups: after });
    this.deps.recordFolderOrder(groups);
  }

  setStartOnToday(on: boolean): void {
    this.deps.updateSettings({ startOnToday: on });
  }

  // ---- Next -----------------------------------------------------------------------

  /** A press on a Next row: the shared selection rules, opening on a plain press. */
  clickNext(visible: readonly string[], path: string, modifiers: ClickModifiers): void {
    const outcome = clickSelection(visible, path, this.selection.get(), modifiers);
    this.selection.update(() => ({ selected: outcome.selected, anchor: outcome.anchor }));
    if (outcome.open) this.open(path, "group");
  }

  /** A document released over a planner day is planned there. */
  dropInPlanner(path: string, day: string, week: number, point: { x: number; y: number }): void {
    this.deps.dropInPlanner(path, day, week, point);
  }

  /** A document released over a board column gets its card there. */
  dropOnBoardColumn(path: string, boardId: string, columnId: string, index: number): void {
    this.deps.dropOnBoardColumn?.(path, boardId, columnId, index);
  }

  /**
   * Dropped documents go into Next before the shown row at `index`, leaving
   * their old places; `shown` is the list as drawn (favourites may be hidden).
   */
  dropIntoNext(paths: readonly string[], index: number, shown?: readonly string[]): void {
    const next = strings(this.#settings().nextFiles);
    const at = shown ? indexInFullList(shown, next, index) : index;
    const after = insertDropped(next, paths, at);
    if (after.length === next.length && after.every((path, i) => path === next[i])) return;
    this.deps.updateSettings({ nextFiles: after });
    this.deps.recordNextChange(next, after, nextDropMessage(next, paths, at));
  }

  // ---- naming ------------------------------------------------------------------

  /** A new document in `folder`: the folder opens and its name row shows. */
  startNewFile(folder: string): void {
    if (findNode(this.tree(), folder)?.type === "folder") this.setExpanded(folder, true);
    this.deps.openNewFileRow(folder);
  }

  startRename(path: string): void {
    this.renaming.update(() => path);
  }

  cancelRename(): void {
    this.renaming.update(() => null);
  }

  /**
   * Renames the document being edited; answers whether the field may close (a
   * blank or unchanged name closes it without renaming; a failure keeps it).
   */
  async commitRename(value: string): Promise<boolean> {
    const path = this.renaming.get();
    if (path === null) return true;
    const done = await this.renameDocument(path, value);
    if (done && this.renaming.get() === path) this.cancelRename();
    return done;
  }

  /**
   * Renames a document where it lies, the open document and every list
   * following; answers whether it is done (a blank or unchanged name is done
   * without renaming, a failure is not).
   */
  renameDocument(path: string, value: string): Promise<boolean> {
    return this.deps.recording(() => this.#renameDocument(path, value));
  }

  async #renameDocument(path: string, value: string): Promise<boolean> {
    const name = renamedFileName(basename(path), value);
    if (name === null) return true;
    const problem = entryNameProblem(name);
    if (problem !== null) {
      this.deps.showErrorToast(problem);
      return false;
    }
    let withResources: boolean;
    try {
      withResources = await movesWithResources(this.deps, path);
    } catch (error) {
      console.error("Failed to check a document's Resources folder before renaming:", error);
      this.deps.showErrorToast(RENAME_FAILED);
      return false;
    }
    if (withResources) return this.deps.renameWithResources(path, name);
    const renamed = await this.renameTo(path, name);
    if (renamed === null) return false;
    this.deps.recordRename(path, renamed);
    return true;
  }

  /**
   * Gives `path` the exact name `name`, without recording it (Undo and Redo
   * of a rename); resolves to the new path, or null once the failure is shown.
   */
  async renameTo(path: string, name: string): Promise<string | null> {
    return this.#relocating(path, DRAFT_BEFORE_RENAME, async () => {
      try {
        return await relocateDocument(this.#relocateDeps(), path, joinPath(parentPath(path), name), () => this.deps.client.renameEntry(path, name));
      } catch (error) {
        console.error("Failed to rename a document:", error);
        this.deps.showErrorToast(error instanceof ResourcesMoveTogether ? error.message : RENAME_FAILED);
        return null;
      }
    });
  }

  /**
   * One rename or move of a path at a time (a second request is dropped
   * without a word); the chat drafts reach their files first, since the
   * conversations move with the document.
   */
  async #relocating(path: string, draftText: string, relocate: () => Promise<string | null>): Promise<string | null> {
    return this.#pathOperations.run("relocation", path, async () => {
      try {
        await this.deps.saveChatDrafts();
      } catch (error) {
        console.error("Failed to save chat drafts before moving a document:", error);
        this.deps.showErrorToast(draftText);
        return null;
      }
      return relocate();
    });
  }

  #relocateDeps(): RelocateDeps {
    return {
      documents: this.deps.documents,
      store: this.deps.store,
      settings: () => this.#settings(),
      updateSettings: (patch) => this.deps.updateSettings(patch),
      noteOwnMove: (from, to) => this.deps.noteOwnMove(from, to),
      hasResourceFolder: (path) => this.deps.hasResourceFolder(path),
    };
  }

  // ---- removing rows ------------------------------------------------------------

  /**
   * Takes rows out of the sidebar, never off the disk: pending edits are
   * written first (nothing is removed when they cannot be), the old tree is
   * kept for Undo, and the open entries of the removed documents close
   * (the one being edited stays).
   */
  async removeFromSidebar(paths: readonly string[]): Promise<boolean> {
    // The old tree is recorded after the saves: a Ctrl+Z meanwhile is meant for this removal.
    const outcome = await this.deps.recording(() => this.#removeRows(paths));
    if (outcome === "removed") await this.deps.forgetGone(paths).catch((error: unknown) => console.error("Failed to forget removed paths that are gone:", error));
    return outcome !== "unsaved";
  }

  async #removeRows(paths: readonly string[]): Promise<"unsaved" | "unchanged" | "removed"> {
    const { store, documents } = this.deps;
    for (const path of paths) {
      const token = store.beginExternalPathBarrier(path);
      try {
        await store.flushExternalPathBarrier(token);
      } catch (error) {
        console.error("Failed to save before removing from the sidebar:", error);
        this.deps.showErrorToast(REMOVE_UNSAVED);
        return "unsaved";
      } finally {
        store.releaseExternalPathBarrier(token);
      }
    }
    const before = this.tree();
    const after = removeNodes(before, paths);
    this.selection.update(() => ({ selected: new Set(), anchor: null }));
    if (after === before) return "unchanged";
    this.deps.recordTreeChange(before);
    this.deps.updateSettings({ fileTree: after });
    const removed = (path: string) => paths.some((gone) => path === gone || path.startsWith(`${gone}/`));
    documents.state.update((s) => {
      const openFiles = s.openFiles.filter((open) => open.path === s.activeFile || !removed(open.path));
      return openFiles.length === s.openFiles.length ? s : { ...s, openFiles };
    });
    if (after.length === 0) this.deps.saveNow();
    return "removed";
  }

  // ---- moves --------------------------------------------------------------------

  async moveToFolder(path: string, folder: string): Promise<string | null> {
    return this.#relocating(path, DRAFT_BEFORE_MOVE, async () => {
      try {
        return await moveDocumentToFolder({ ...this.#relocateDeps(), moveEntry: (from, to) => this.deps.client.moveEntry(from, to) }, path, folder);
      } catch (error) {
        console.error("Failed to move a document:", error);
        this.deps.showErrorToast(moveFailure(error));
        return null;
      }
    });
  }
}
