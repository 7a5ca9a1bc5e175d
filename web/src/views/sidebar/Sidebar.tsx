// The left sidebar: Pinned, the search or the library tree, then Favorites
// and Recent. It draws and reports presses; the controller acts.
import { useCallback, useEffect, useMemo, useState } from "react";
import type { FileTreeNode } from "../../model/appState";
import { shownTree, type SearchableData } from "../../model/libraryTree";
import { ALL_SCOPE, dragLabelPosition, recentListed } from "../../model/sidebarLists";
import type { SidebarController, TreeDrag } from "../../stores/sidebar";
import { basename } from "../../platform/paths";
import { DocumentList } from "./DocumentList";
import { FileTree } from "./FileTree";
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
  loaded: Readonly<Record<string, SearchableData>>;
  onRowContextMenu?: RowContextMenuHandler;
}

const strings = (value: unknown): string[] => (Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === "string") : []);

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
  const library = typeof settings.homeFolder === "string" && settings.homeFolder !== "" ? settings.homeFolder : null;
  const openFromList = (path: string) => controller.open(path, "group");
  const closeSearch = () => {
    controller.search.close();
    setSearchOpen(false);
  };
  const onDrop = useCallback((path: string, folder: string) => void controller.moveToFolder(path, folder), [controller]);
  useTreeDrag(drag, onDrop);
  const dragState = useCell(drag.state);
  const query = useCell(controller.search.state).query;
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
        <SearchPanel controller={controller} roots={roots} searchRoot={library} loaded={props.loaded} onClose={closeSearch} onRowContextMenu={props.onRowContextMenu} />
      ) : null}
      {!searchOpen || query.trim() === "" ? (
        <FileTree
          roots={roots}
          activeFile={props.activeFile}
          controller={controller}
          drag={drag}
          onRowContextMenu={props.onRowContextMenu}
          onOpenFolder={() => void controller.openFolder()}
        />
      ) : null}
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
