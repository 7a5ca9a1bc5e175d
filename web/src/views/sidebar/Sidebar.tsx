// The left sidebar: the sections the settings place at the very top, the
// search or the library tree, the sections placed at the top, the Folders
// list, the sections below it and any at the very bottom. It draws and
// reports presses; the controller acts.
import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent as ReactMouseEvent } from "react";
import type { FileTreeNode, SidebarSectionName } from "../../model/appState";
import { completeTree, mergeSearchResults, REFERENCING_KEYS, referencedDocuments, SEARCH_FIELDS, searchLoadedDocuments, shownTree, treePaths, type SearchableData, type SearchField } from "../../model/libraryTree";
import { draggedDocuments, dragLabelPosition, filtersWithoutGone, folderDropIndex, linkedTreeItems, savedSearchFields, moveIntoProjectTarget, searchedLinkedItems, NO_PROJECT_TAB, projectFileBlocks, type FileManagerFilters, type TodayCollection } from "../../model/sidebarLists";
import { SidebarTabStrip, type TabAddMenuItem } from "../../ui";
import { HoverSwitch, realTimers, type SidebarController, type TodayList as TodayService, type TreeDrag } from "../../stores/sidebar";
import { basename } from "../../platform/paths";
import { existingOverviewFile } from "../../model/sidebar";
import { filterTree, visibilityFilter, visibilityModeOf, type Group, type Project } from "../../model/projectLayout";
import { DocumentList } from "./DocumentList";
import { FileTree } from "./FileTree";
import { FoldersList } from "./FoldersList";
import { LinkedTree } from "./LinkedTree";
import { FoldersSettings } from "./FoldersSettings";
import { FileManager, type FileManagerActions } from "./FileManager";
import { NextList } from "./NextList";
import { RecentList } from "./RecentList";
import type { RowContextMenuHandler } from "./rowContextMenu";
import { SearchPanel } from "./SearchPanel";
import { AlarmList } from "./alarmList";
import { TodayList } from "./TodayList";
import { folderContext, folderEntries, sectionLayout, sidebarFolders, sidebarLists, strings } from "./sidebarData";
import { useCell } from "./useCell";
import { useTreeDrag, type TreeDropHandler } from "./useTreeDrag";
import { pressSidebarTab, type TabPicker } from "./tabPress";
import { sectionLookOf } from "./SectionHeading";
import "./sidebar.css";

export interface SidebarProps {
  controller: SidebarController;
  /** The Projects picker the tabs open: a press on the current tab opens it even before a first Project, to make one; a right click only while Projects exist. */
  tabPicker?: TabPicker;
  drag: TreeDrag;
  today: TodayService;
  /** The Today panel shows above the library. */
  todayOpen: boolean;
  onTodayOpenChange(open: boolean): void;
  /** The new-file prompt: in the library's tree (its folder, and the entry the row follows), a Folder (at an index), Next, Recent or Today. */
  newFilePrompt: { surface: string; folder: string; afterNode?: string; group?: { id: string; index: number } } | null;
  /** Asks for a new document planned for today. */
  onNewTodayFile(): void;
  /** Creates the document named in the prompt; answers whether it was created. */
  onCreateFile(name: string): Promise<boolean>;
  onCancelNewFile(): void;
  /** A dragged document rested on a sidebar tab ("tab:" + id) or a mode button ("mode:" + mode). */
  onHoverSwitch(key: string): void;
  settings: Readonly<Record<string, unknown>>;
  activeFile: string | null;
  /** The open documents, which the tree shows even when the library does not hold them. */
  openPaths: readonly string[];
  /** The loaded documents' data, which the search and the Folders list read too. */
  loaded: Readonly<Record<string, SearchableData & { todoDone?: boolean }>>;
  onRowContextMenu?: RowContextMenuHandler;
  /** The documents' alarms, listed while the search's alarm switch is on. */
  alarms?: Readonly<Record<string, { at: number }>>;
  /** Documents dropped on a Folder, before its document at `index` of the whole list. */
  onDropOnFolder?(paths: string[], folderId: string, index: number): void;
  /** Documents released over the Inbox or Backlog list, at a place among its rows. */
  onDropInTray?(paths: string[], tray: "Inbox" | "Backlog", index: number): void;
  /** Takes a Project or Folder off today's day. */
  onRemoveTodayCollection(collection: TodayCollection): void;
  /** Shows a Project or Folder planned for today in the sidebar. */
  onOpenTodayCollection(collection: TodayCollection): void;
  /** The entries of a sidebar tab's add menu. */
  addActions: SidebarAddActions;
  fileManagerOpen: boolean;
  onFileManagerOpenChange(open: boolean): void;
  fileManagerActions: FileManagerActions;
  /** Connects a disconnected Folder to its folder again. */
  onReconnectFolder(folderId: string): void;
  /** Changes saved settings (the Folders settings' switches and section rows). */
  onSettingsChange(patch: Record<string, unknown>): void;
  /** The saved state is in place and no repair runs: stale references may be dropped. */
  settled?: boolean;
  /** A Folder document's done checkbox. */
  onToggleDone?(path: string, done: boolean): void;
  /** Opens the Project's Overview, making it when it has none. */
  onOpenOverview?(projectId: string): void;
  /** Documents dropped on the Project files blocks from elsewhere move into the Project. */
  onMoveIntoProject?(paths: string[], projectId: string): void;
  /** A Folder header's "New File". */
  onNewFileInFolder?(folderId: string): void;
  /** A Folder named in the Folders list's own field, made in the tab's Projects; answers whether it was made. */
  onCreateFolder?(name: string, projectIds: string[]): Promise<boolean>;
}

export interface SidebarAddActions {
  newFolder(projectId: string | null): void;
  /** The tab's "New File"; with no Folder to hold it, the new-folder dialog for `projectId` opens. */
  newFile(projectId: string | null): void;
  /** The name row in Next or Recent, for a document made in the library folder. */
  newFileIn(list: "next" | "recent"): void;
  /** The New Folder dialog for a plain folder inside `parent`. */
  newFolderIn(parent: string): void;
}

function useSearchFields() {
  const [fields, setFields] = useState<ReadonlySet<SearchField>>(() => new Set(SEARCH_FIELDS));
  const toggle = (field: SearchField) =>
    setFields((current) => {
      const next = new Set(current);
      if (next.has(field)) next.delete(field);
      else next.add(field);
      return next;
    });
  return [fields, toggle] as const;
}

export function Sidebar(props: SidebarProps) {
  const { controller, drag, today, settings, activeFile, onRowContextMenu } = props;
  const [searchOpen, setSearchOpen] = useState(false);
  // The search command opens the search, or puts the caret back in it.
  const searchRequests = useCell(controller.searchRequests);
  useEffect(() => {
    if (searchRequests === 0) return;
    setSearchOpen(true);
    document.querySelector<HTMLInputElement>(".sidebar-search__field")?.focus();
  }, [searchRequests]);
  const [alarmsOnly, setAlarmsOnly] = useState(false);
  const [fields, toggleField] = useSearchFields();
  const dragState = useCell(drag.state);
  const search = useCell(controller.search.state);
  const query = search.query.trim();

  const shown = useMemo(() => shownTree((settings.fileTree ?? []) as FileTreeNode[]), [settings.fileTree]);
  const openKey = props.openPaths.join("\n");
  const tabs = useMemo(() => controller.tabs(), [controller, settings, openKey]);
  const tab = tabs.find((candidate) => candidate.key === settings.sidebarTabKey) ?? tabs[0]!;
  // The current tab's Projects decide what the tree and the Folders list show.
  const scope = useMemo(
    () =>
      visibilityFilter(
        (Array.isArray(settings.projects) ? settings.projects : []) as Project[],
        (Array.isArray(settings.fileGroups) ? settings.fileGroups : []) as Group[],
        tab.projectIds,
        visibilityModeOf(settings.projectLayout as { migrationStatus?: string } | undefined),
      ),
    [settings.projects, settings.fileGroups, settings.projectLayout, tab],
  );
  const complete = useMemo(
    () => completeTree(shown, referencedDocuments(settings, props.openPaths)),
    // Only the keys that name documents matter; the open set by its paths.
    [shown, openKey, ...REFERENCING_KEYS.map((key) => settings[key])],
  );
  const roots = useMemo(() => filterTree(complete, scope), [complete, scope]);
  const sections = useMemo(() => sectionLayout(settings, tab.projectIds), [settings.sidebarSections, settings.sidebarSectionOrder, tab]);
  const lists = useMemo(() => sidebarLists(settings, sections.enabled), [settings, sections]);
  const hasProjects = Array.isArray(settings.projects) && settings.projects.length > 0;
  const prompt = props.newFilePrompt;
  const newFile = useMemo(() => (prompt?.surface === "files" ? { folder: prompt.folder, after: prompt.afterNode } : null), [prompt]);
  const plannerKeys = [settings.plannerAssignments, settings.weeklyPlannerData, settings.repeatingPlannerFiles, settings.repeatingPlannerCollections, settings.calendarMode, settings.firstDay];
  const todayPaths = useMemo(
    () => today.files(),
    [today, ...plannerKeys, settings.pinnedFiles, settings.plannerShowAllProjects, settings.activeProjectIds, settings.projects, settings.fileGroups, settings.projectLayout],
  );
  const todayCollections = useMemo(() => today.collections(), [today, ...plannerKeys, settings.projects, settings.fileGroups, settings.projectLayout]);
  const library = typeof settings.homeFolder === "string" && settings.homeFolder !== "" ? settings.homeFolder : null;
  const results = useMemo(
    () => (query === "" ? [] : mergeSearchResults(search.results ?? [], searchLoadedDocuments(query, props.loaded), { searchRoot: library, roots, fields })),
    [query, search.results, props.loaded, library, roots, fields],
  );
  const { folders, linked } = useMemo(
    () => sidebarFolders(settings, scope, tab.projectIds, query !== ""),
    [settings.fileGroups, settings.projects, scope, tab, query !== ""],
  );
  const disconnected = useMemo(
    () => folderEntries({ fileGroups: ((settings.projectLayout ?? {}) as { disconnectedGroups?: unknown }).disconnectedGroups }),
    [settings.projectLayout],
  );
  const treeColors = useMemo(
    () => (settings.groupColorsEnabled !== false ? ((settings.folderColors ?? {}) as Record<string, string>) : null),
    [settings.groupColorsEnabled, settings.folderColors],
  );
  const favoriteSet = useMemo(() => new Set(lists.favorites), [settings.favoritesByScope]);
  // The Folders list counts the fields its saved search switches leave on; the chips are the tree's.
  const folderFields = useMemo(() => savedSearchFields(settings.fileManagerFilters), [settings.fileManagerFilters]);
  const folderResults = useMemo(
    () => (query === "" ? [] : mergeSearchResults(search.results ?? [], searchLoadedDocuments(query, props.loaded), { searchRoot: library, roots, fields: folderFields })),
    [query, search.results, props.loaded, library, roots, folderFields],
  );
  // The document being renamed in place stays shown, and its Folder open, whatever hides it otherwise.
  const renaming = useCell(controller.renaming);
  const recentKeyWalk = useCell(controller.recentKeyWalk);
  const context = useMemo(
    () =>
      folderContext(
        settings, props.loaded, favoriteSet,
        query === "" ? null : { query, matched: new Set(folderResults.map((r) => r.path)), byName: folderFields.has("name") },
        renaming,
      ),
    [settings, props.loaded, favoriteSet, query, folderResults, folderFields, renaming],
  );

  // What the tab's Projects link to from elsewhere in an organised library.
  const linkedItems = useMemo(() => {
    const items = linkedTreeItems(complete, {
      projects: (Array.isArray(settings.projects) ? settings.projects : []) as Project[],
      groups: (Array.isArray(settings.fileGroups) ? settings.fileGroups : []) as Group[],
      organised: visibilityModeOf(settings.projectLayout as { migrationStatus?: string } | undefined) === "physical",
      activeIds: tab.projectIds,
    });
    return context.search === null ? items : searchedLinkedItems(items, context.search);
  }, [complete, settings.projects, settings.fileGroups, settings.projectLayout, tab, context.search]);

  // The tab's one Project: its Overview row and its documents outside every Folder.
  const project = useMemo(() => {
    if (tab.projectIds.length !== 1) return null;
    const record = ((Array.isArray(settings.projects) ? settings.projects : []) as Project[]).find((candidate) => candidate.id === tab.projectIds[0]);
    return record?.folderPath ? record : null;
  }, [settings.projects, tab]);
  const overviewPath = useMemo(() => (project ? existingOverviewFile(complete, project) : null), [complete, project]);
  const projectFiles = useMemo(() => {
    if (!project?.folderPath) return null;
    const blocks = projectFileBlocks(complete, {
      folderPath: project.folderPath,
      groups: (Array.isArray(settings.fileGroups) ? settings.fileGroups : []) as Group[],
      below: strings(settings.projectFilesBelow),
      overview: overviewPath,
    });
    if (context.search === null) return blocks;
    const matched = context.search.matched;
    return { top: blocks.top.filter((path) => matched.has(path)), bottom: blocks.bottom.filter((path) => matched.has(path)) };
  }, [complete, project, settings.fileGroups, settings.projectFilesBelow, overviewPath, context.search]);
  drag.projectFilesFor = (path, folderId) => {
    if (!project || !projectFiles) return null;
    if ([...projectFiles.top, ...projectFiles.bottom].includes(path)) return project.id;
    const projects = (Array.isArray(settings.projects) ? settings.projects : []) as Project[];
    const fromFolder = folderId === null ? null : (((Array.isArray(settings.fileGroups) ? settings.fileGroups : []) as Group[]).find((group) => group.id === folderId) ?? null);
    return moveIntoProjectTarget(path, {
      library,
      tabProjects: projects.filter((candidate) => tab.projectIds.includes(candidate.id)),
      fromFolder: fromFolder === null ? null : { folderPath: fromFolder.folderPath ?? null, projectId: fromFolder.projectId ?? null },
    });
  };

  // The entries of a tab's add menu; the lists' own entries only while the list shows.
  const addMenu = (projectIds: string[]): TabAddMenuItem[] => [
    { label: "New Folder", onClick: () => props.addActions.newFolder(projectIds.length === 1 ? projectIds[0]! : null) },
    { label: "New File", onClick: () => props.addActions.newFile(projectIds.length === 1 ? projectIds[0]! : null) },
    ...(sections.enabled.has("next") ? [{ label: "New File in Next", onClick: () => props.addActions.newFileIn("next") }] : []),
    ...(sections.enabled.has("recent") ? [{ label: "New File in Recent", onClick: () => props.addActions.newFileIn("recent") }] : []),
    { label: "File Manager", onClick: () => props.onFileManagerOpenChange(true) },
  ];
  const naming = (surface: "next" | "recent") =>
    prompt?.surface === surface ? { onCommit: props.onCreateFile, onCancel: props.onCancelNewFile } : null;

  const onDrop = useCallback<TreeDropHandler>(
    (path, target, pressedIn) => {
      const folderRecords = folderEntries(settings);
      // A Folder row of a multiple selection carries that Folder's selected documents; any other row itself.
      const dragged = () => draggedDocuments(path, pressedIn, controller.selection.get().selected, folderRecords);
      if (target.kind === "collection") {
        const into = folderRecords.find((folder) => folder.id === target.folderId);
        props.onDropOnFolder?.(dragged(), target.folderId, folderDropIndex(target, into?.filePaths ?? []));
      } else if (target.kind === "tray") props.onDropInTray?.(dragged(), target.tray, target.index);
      else if (target.kind === "folder") void controller.moveToFolder(path, target.path);
      else if (target.kind === "next") controller.dropIntoNext([path], target.index, lists.next);
      else if (target.kind === "today") today.drop([path]);
      else if (target.kind === "plannerDay") controller.dropInPlanner(path, target.day, target.week, { x: target.x, y: target.y });
      else if (target.kind === "boardColumn") controller.dropOnBoardColumn(path, target.boardId, target.columnId, target.index);
      else if (target.kind === "projectFiles") dropOnProjectFiles(path, dragged(), target.block, target.projectId);
      else if (target.kind === "folderHeaders") controller.reorderFolders(path, target.index, target.shown);
      else if (target.kind === "folderOrder") controller.reorderFolder(target.folderId, dragged(), target.index, target.shown);
      else if (target.list === "today") today.move([path], target.index);
      else controller.reorderList(target.list, [path], target.index);
    },
    [controller, today, lists.next, props.onDropOnFolder, props.onDropInTray, projectFiles, project, settings.projectFilesBelow, settings.fileGroups],
  );
  function dropOnProjectFiles(path: string, paths: string[], block: "top" | "bottom", projectId: string | undefined) {
    if (!project || !projectFiles || projectId === undefined) return;
    const below = strings(settings.projectFilesBelow);
    if ([...projectFiles.top, ...projectFiles.bottom].includes(path)) {
      const kept = below.filter((entry) => entry !== path);
      props.onSettingsChange({ projectFilesBelow: block === "bottom" ? [...kept, path] : kept });
      return;
    }
    props.onMoveIntoProject?.(paths, projectId);
  }
  const hoverSwitch = useRef(props.onHoverSwitch);
  hoverSwitch.current = props.onHoverSwitch;
  const [hover] = useState(() => new HoverSwitch(realTimers, (key) => hoverSwitch.current(key)));
  useTreeDrag(drag, hover, onDrop);
  useEffect(() => () => controller.search.close(), [controller]);
  // While Projects narrow the sidebar and no list shows other documents, the selection keeps to what the filter shows.
  const projectsSelected = strings(settings.activeProjectIds).length > 0;
  const showsOthers = props.fileManagerOpen || sections.enabled.has("next") || sections.enabled.has("recent");
  useEffect(() => {
    if (projectsSelected && !showsOthers) controller.keepSelectionWithin(treePaths(roots));
  }, [projectsSelected, showsOthers, roots, controller]);
  useEffect(() => controller.keepFocusWithin(new Set(folders.map((folder) => folder.id))), [folders, controller]);
  useEffect(() => {
    if (props.settled) controller.adoptLegacyFavorites();
  }, [props.settled, controller]);
  // A File Manager filter naming a Project or Folder that is gone shows everything again.
  useEffect(() => {
    const saved = settings.fileManagerFilters as FileManagerFilters | undefined;
    if (!props.settled || !saved || typeof saved !== "object") return;
    const records = (value: unknown) => (Array.isArray(value) ? (value as { id: string }[]) : []);
    const reset = filtersWithoutGone({ ...saved, projectId: saved.projectId ?? null, groupId: saved.groupId ?? null }, { projects: records(settings.projects), groups: records(settings.fileGroups) });
    if (reset) props.onSettingsChange({ fileManagerFilters: reset });
  }, [props.settled, settings.fileManagerFilters, settings.projects, settings.fileGroups]);

  const openFromList = (path: string) => controller.open(path, "group");
  // The Next tab brings the Next list into view; documents dropped on it go to the end of Next.
  const showNext = (event: ReactMouseEvent<HTMLButtonElement>) => {
    const list = event.currentTarget.closest("nav")?.querySelector<HTMLElement>(".sidebar-list--next");
    list?.scrollIntoView({ block: "nearest" });
    list?.querySelector<HTMLElement>("[role='listbox']")?.focus();
  };
  const closeSearch = () => {
    controller.search.close();
    setSearchOpen(false);
    setAlarmsOnly(false);
  };
  const reorderOf = (list: "pinned" | "favorites") => ({
    drag,
    list,
    dropIndex: dragState.over?.kind === "reorder" && dragState.over.list === list ? dragState.over.index : null,
  });
  const look = sectionLookOf(settings);
  const section = (id: SidebarSectionName) => {
    const common = { activeFile, onRowContextMenu, look };
    switch (id) {
      case "pinned":
        return <DocumentList key={id} {...common} list="pinned" heading="Pinned" paths={lists.pinned} onOpen={openFromList} reorder={reorderOf("pinned")} folderColors={treeColors} />;
      case "favorites":
        return <DocumentList key={id} {...common} list="favorites" heading="Favorites" paths={lists.favorites} onOpen={openFromList} reorder={reorderOf("favorites")} />;
      case "recent":
        return <RecentList key={id} {...common} listed={lists.recent} onOpen={openFromList} drag={drag} naming={naming("recent")} keysWalking={recentKeyWalk !== null} />;
      case "next":
        return (
          <NextList
            key={id}
            {...common}
            controller={controller}
            drag={drag}
            paths={lists.next}
            dropIndex={dragState.over?.kind === "next" ? dragState.over.index : null}
            naming={naming("next")}
            onOpenFileManager={() => props.onFileManagerOpenChange(true)}
          />
        );
    }
  };

  return (
    <>
    <nav className="app-sidebar-panel" aria-label="Library">
      {props.todayOpen ? (
        <TodayList
          today={today}
          drag={drag}
          paths={todayPaths}
          activeFile={activeFile}
          startOnToday={settings.startOnToday === true}
          onStartOnTodayChange={(on) => controller.setStartOnToday(on)}
          onClose={() => props.onTodayOpenChange(false)}
          naming={prompt?.surface === "today"}
          onNewFile={props.onNewTodayFile}
          onCreateFile={props.onCreateFile}
          onCancelNewFile={props.onCancelNewFile}
          collections={todayCollections}
          onRemoveCollection={props.onRemoveTodayCollection}
          onOpenCollection={props.onOpenTodayCollection}
          onRowContextMenu={onRowContextMenu}
          pinned={
            sections.enabled.has("pinned")
              ? { paths: lists.pinned, folderColors: treeColors, atTop: settings.pinnedFilesAtTop === true, onAtTopChange: (on) => props.onSettingsChange({ pinnedFilesAtTop: on }), onOpen: openFromList }
              : undefined
          }
        />
      ) : null}
      {sections.veryTop.map(section)}
      <div className="sidebar-header">
        <SidebarTabStrip
          tabs={tabs.map((candidate) => candidate.key)}
          labels={Object.fromEntries(tabs.map((candidate) => [candidate.key, candidate.label]))}
          activeTabs={[tab.key]}
          onTabClick={(key, event) =>
            pressSidebarTab(key, tab.key, event.currentTarget.getBoundingClientRect(), props.tabPicker, (next) => controller.selectTab(next))
          }
          onTabContextMenu={hasProjects && props.tabPicker ? (_key, point) => props.tabPicker!.openAt(point) : undefined}
          onReorder={(order) => controller.reorderProjects(order)}
          addButtons={tabs
            .filter((candidate) => candidate.key !== NO_PROJECT_TAB)
            .map((candidate) => ({
              tabId: candidate.key,
              title: "Add folder or file",
              onClick: () => controller.selectTab(candidate.key),
              menuItems: addMenu(candidate.projectIds),
            }))}
        />
        <button type="button" aria-label="Today" title="Today" aria-pressed={props.todayOpen} data-tab-id="today" onClick={() => props.onTodayOpenChange(!props.todayOpen)}>☀</button>
        {sections.enabled.has("next") ? (
          <button type="button" aria-label="Next" title="Next" data-tab-id="next" className={dragState.over?.kind === "next" ? "sidebar-header__drop-target" : undefined} onClick={showNext}>
            ↦
          </button>
        ) : null}
        <button type="button" aria-label="Search files" title="Search files" onClick={() => setSearchOpen((open) => !open)}>⌕</button>
        <button type="button" aria-label="Open Folder" title="Open Folder" onClick={() => void controller.openFolder()}>+</button>
      </div>
      {searchOpen ? (
        <SearchPanel
          controller={controller}
          results={results}
          fields={fields}
          onToggleField={toggleField}
          onClose={closeSearch}
          onRowContextMenu={onRowContextMenu}
          {...(props.alarms ? { alarmsOnly, onToggleAlarms: () => setAlarmsOnly((on) => !on) } : {})}
          {...(library
            ? {
                create: {
                  // The tree, where the new document is named, shows again in place of the results.
                  newFile: () => {
                    setAlarmsOnly(false);
                    controller.search.setQuery("");
                    controller.startNewFile(library);
                  },
                  newFolder: () => props.addActions.newFolderIn(library),
                },
              }
            : {})}
        />
      ) : null}
      {searchOpen && alarmsOnly && props.alarms ? <AlarmList alarms={props.alarms} query={query} now={Date.now()} activeFile={activeFile} onOpen={openFromList} onRowContextMenu={onRowContextMenu} /> : <>
      {!searchOpen || query === "" ? (
        <FileTree
          roots={roots}
          activeFile={activeFile}
          controller={controller}
          drag={drag}
          onRowContextMenu={onRowContextMenu}
          onOpenFolder={() => void controller.openFolder()}
          newFile={newFile}
          onCreateFile={props.onCreateFile}
          onCancelNewFile={props.onCancelNewFile}
          folderColors={treeColors}
          hasLinked={linkedItems.length > 0}
        />
      ) : null}
      <LinkedTree items={linkedItems} activeFile={activeFile} onOpen={(path) => controller.open(path, "tree")} onRowContextMenu={onRowContextMenu} />
      {sections.top.map(section)}
      <FoldersSettings settings={settings} scope={tab} onChange={props.onSettingsChange} />
      <FoldersList
        controller={controller}
        folders={folders}
        context={context}
        expanded={new Set(strings(settings.expandedGroups))}
        countVisible={settings.groupsCountVisibleOnly !== false}
        showCounts={settings.groupsShowCounts === true}
        activeFile={activeFile}
        onRowContextMenu={onRowContextMenu}
        drag={drag}
        linked={linked}
        disconnected={disconnected}
        onReconnect={props.onReconnectFolder}
        showCheckboxes={settings.groupsShowDoneCheckboxes !== false}
        onNewFile={props.onNewFileInFolder}
        onCreateFolder={tab.projectIds.length > 0 && props.onCreateFolder ? (name) => props.onCreateFolder!(name, tab.projectIds) : undefined}
        colors={{ shown: settings.groupColorsEnabled !== false, chevrons: settings.folderColorChevrons === true }}
        naming={
          prompt?.surface === "groups"
            ? { folderId: prompt.group?.id ?? null, index: prompt.group?.index ?? 0, onCommit: props.onCreateFile, onCancel: props.onCancelNewFile }
            : null
        }
        onToggleDone={props.onToggleDone}
        project={
          project && projectFiles
            ? {
                overview:
                  settings.sidebarShowOverview !== false && query === "" && props.onOpenOverview
                    ? { path: overviewPath, onOpen: openFromList, onCreate: () => props.onOpenOverview!(project.id) }
                    : null,
                files: projectFiles,
                dropOver: dragState.over?.kind === "projectFiles" ? dragState.over.block : null,
              }
            : null
        }
      />
      {sections.bottom.map(section)}
      {sections.veryBottom.map(section)}
      </>}
      {dragState.active && dragState.pointer && dragState.path ? (
        <div className="sidebar-drag-label" style={{ left: dragLabelPosition(dragState.pointer).x, top: dragLabelPosition(dragState.pointer).y }}>
          {basename(dragState.path)}
        </div>
      ) : null}
    </nav>
    {props.fileManagerOpen ? (
      <FileManager
        settings={settings}
        roots={complete}
        controller={controller}
        drag={drag}
        activeFile={activeFile}
        actions={props.fileManagerActions}
        onSettingsChange={props.onSettingsChange}
        onRowContextMenu={onRowContextMenu}
        onClose={() => props.onFileManagerOpenChange(false)}
      />
    ) : null}
    </>
  );
}
