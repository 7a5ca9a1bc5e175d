// The left sidebar: Pinned, the search or the library tree, then Favorites
// and Recent. It draws and reports presses; the controller acts.
import { useCallback, useEffect, useMemo, useState } from "react";
import type { FileTreeNode } from "../../model/appState";
import { mergeSearchResults, SEARCH_FIELDS, searchLoadedDocuments, shownTree, type SearchableData, type SearchField } from "../../model/libraryTree";
import { ALL_SCOPE, dragLabelPosition, recentListed } from "../../model/sidebarLists";
import type { DropTarget, SidebarController, TreeDrag } from "../../stores/sidebar";
import { basename } from "../../platform/paths";
import { DocumentList } from "./DocumentList";
import { FileTree } from "./FileTree";
import { FoldersList } from "./FoldersList";
import { NextList } from "./NextList";
import { folderContext, folderEntries, strings } from "./sidebarData";
import { RecentList } from "./RecentList";
import type { RowContextMenuHandler } from "./rowContextMenu";
import { SearchPanel } from "./SearchPanel";
import { useCell } from "./useCell";
import { useTreeDrag } from "./useTreeDrag";
import "./sidebar.css";

export interface SidebarProps {
  controller: SidebarController;
  drag: TreeDrag;
  settings: Readonly<Record<string, unknown>>;
  activeFile: string | null;
  /** The loaded documents' data, which the search reads too. */
  loaded: Readonly<Record<string, SearchableData & { todoDone?: boolean }>>;
  onRowContextMenu?: RowContextMenuHandler;
}

export function Sidebar(props: SidebarProps) {
  const { controller, drag, settings } = props;
  const [searchOpen, setSearchOpen] = useState(false);
  const roots = useMemo(() => shownTree((settings.fileTree ?? []) as FileTreeNode[]), [settings.fileTree]);
  const pinned = strings(settings.pinnedFiles);
  const favorites = strings((settings.favoritesByScope as Record<string, unknown> | undefined)?.[ALL_SCOPE]);
  const recent = recentListed(strings(settings.recentFiles), {
    favorites: settings.recentHideFavorites === true ? new Set(favorites) : undefined,
    pinned: settings.recentHidePinned === true ? new Set(pinned) : undefined,
    next: settings.recentHideNext === true ? new Set(strings(settings.nextFiles)) : undefined,
  });
  // With favourites hidden from Next, they are left out of it.
  const next = strings(settings.nextFiles).filter((path) => settings.nextHideFavorites !== true || !favorites.includes(path));
  const library = typeof settings.homeFolder === "string" && settings.homeFolder !== "" ? settings.homeFolder : null;
  const openFromList = (path: string) => controller.open(path, "group");
  const closeSearch = () => {
    controller.search.close();
    setSearchOpen(false);
  };
  const onDrop = useCallback(
    (path: string, target: DropTarget) => {
      if (target.kind === "folder") void controller.moveToFolder(path, target.path);
      else controller.dropIntoNext([path], target.index);
    },
    [controller],
  );
  useTreeDrag(drag, onDrop);
  const dragState = useCell(drag.state);
  const search = useCell(controller.search.state);
  const query = search.query.trim();
  const [fields, setFields] = useState<ReadonlySet<SearchField>>(() => new Set(SEARCH_FIELDS));
  const toggleField = (field: SearchField) =>
    setFields((current) => {
      const next = new Set(current);
      if (next.has(field)) next.delete(field);
      else next.add(field);
      return next;
    });
  const results = useMemo(
    () => (query === "" ? [] : mergeSearchResults(search.results ?? [], searchLoadedDocuments(query, props.loaded), { searchRoot: library, roots, fields })),
    [query, search.results, props.loaded, library, roots, fields],
  );
  const favoriteSet = useMemo(() => new Set(favorites), [settings.favoritesByScope]);
  const folders = useMemo(() => folderEntries(settings), [settings.fileGroups]);
  const context = useMemo(
    () => folderContext(settings, props.loaded, favoriteSet, query === "" ? null : { query, matched: new Set(results.map((r) => r.path)), byName: fields.has("name") }),
    [settings, props.loaded, favoriteSet, query, results, fields],
  );
  useEffect(() => () => controller.search.close(), [controller]);

  return (
    <nav className="app-sidebar-panel" aria-label="Library">
      <DocumentList list="pinned" heading="Pinned" paths={pinned} activeFile={props.activeFile} onOpen={openFromList} onRowContextMenu={props.onRowContextMenu} />
      <div className="sidebar-header">
        <span className="sidebar-header__title">Files</span>
        <button type="button" aria-label="Search files" title="Search files" onClick={() => setSearchOpen((open) => !open)}>⌕</button>
        <button type="button" aria-label="Open Folder" title="Open Folder" onClick={() => void controller.openFolder()}>+</button>
      </div>
      {searchOpen ? (
        <SearchPanel controller={controller} results={results} fields={fields} onToggleField={toggleField} onClose={closeSearch} onRowContextMenu={props.onRowContextMenu} />
      ) : null}
      {!searchOpen || query === "" ? (
        <FileTree
          roots={roots}
          activeFile={props.activeFile}
          controller={controller}
          drag={drag}
          onRowContextMenu={props.onRowContextMenu}
          onOpenFolder={() => void controller.openFolder()}
        />
      ) : null}
      <FoldersList
        controller={controller}
        folders={folders}
        context={context}
        expanded={new Set(strings(settings.expandedGroups))}
        countVisible={settings.groupsCountVisibleOnly !== false}
        showCounts={settings.groupsShowCounts === true}
        activeFile={props.activeFile}
        onRowContextMenu={props.onRowContextMenu}
      />
      <NextList
        controller={controller}
        paths={next}
        activeFile={props.activeFile}
        dropIndex={dragState.over?.kind === "next" ? dragState.over.index : null}
        onRowContextMenu={props.onRowContextMenu}
      />
      <DocumentList list="favorites" heading="Favorites" paths={favorites} activeFile={props.activeFile} onOpen={openFromList} onRowContextMenu={props.onRowContextMenu} />
      <RecentList listed={recent} activeFile={props.activeFile} onOpen={openFromList} onRowContextMenu={props.onRowContextMenu} />
      {dragState.active && dragState.pointer && dragState.path ? (
        <div className="sidebar-drag-label" style={{ left: dragLabelPosition(dragState.pointer).x, top: dragLabelPosition(dragState.pointer).y }}>
          {basename(dragState.path)}
        </div>
      ) : null}
    </nav>
  );
}
