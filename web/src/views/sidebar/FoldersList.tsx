// The Folders list: each Folder's header (chevron, name, count) and, when
// open, its documents in the user's order.
import { useMemo } from "react";
import { disconnectedShown, folderCount, folderExpanded, folderFilesShown, foldersShown, type FolderContext, type FolderEntry, type LinkedFolder } from "../../model/sidebarLists";
import type { SidebarController, TreeDrag } from "../../stores/sidebar";
import { basename } from "../../platform/paths";
import { contextMenuProps, type RowContextMenuHandler } from "./rowContextMenu";
import { useCell } from "./useCell";

export interface FoldersListProps {
  controller: SidebarController;
  folders: readonly FolderEntry[];
  context: FolderContext;
  expanded: ReadonlySet<string>;
  countVisible: boolean;
  showCounts: boolean;
  activeFile: string | null;
  onRowContextMenu?: RowContextMenuHandler;
  /** A document dragged out of a Folder lands on Next, Today or a planner day. */
  drag?: TreeDrag;
  /** Folders of other Projects linked into the tab's Projects. */
  linked?: readonly LinkedFolder[];
  disconnected?: readonly FolderEntry[];
  onReconnect?(folderId: string): void;
}

export function FoldersList(props: FoldersListProps) {
  const { controller, context } = props;
  const focused = useCell(controller.focusedFolder);
  const selection = useCell(controller.selection);
  const shown = useMemo(() => foldersShown(props.folders, context, focused), [props.folders, context, focused]);
  const linked = useMemo(() => {
    const shownIds = new Set(foldersShown((props.linked ?? []).map((entry) => entry.folder), context, focused).map((folder) => folder.id));
    return (props.linked ?? []).filter((entry) => shownIds.has(entry.folder.id) && !props.folders.some((folder) => folder.id === entry.folder.id));
  }, [props.linked, props.folders, context, focused]);
  const disconnected = useMemo(() => disconnectedShown(props.disconnected ?? [], context, focused), [props.disconnected, context, focused]);
  if (props.folders.length === 0 && linked.length === 0 && disconnected.length === 0) return null;
  const openFile = (path: string) => controller.open(path, "group");
  return (
    <section className="sidebar-folders" aria-label="Folders">
      {shown.map((folder) => {
        const files = folderFilesShown(folder, context);
        const open = folderExpanded(folder, { expanded: props.expanded, focused, searching: context.search !== null, newFileIn: null, renaming: context.renaming });
        const count = folderCount(files.length, folder.filePaths.length, props.countVisible);
        const isFocused = focused === folder.id;
        return (
          <div key={folder.id} className="sidebar-folder" data-group-id={folder.id}>
            <div
              className="sidebar-folder__header"
              data-group-drop={folder.id}
              onClick={() => controller.headerClicks.click(folder.id)}
              onDoubleClick={() => controller.headerClicks.doubleClick(folder.id)}
              {...contextMenuProps({ kind: "collection", path: "", name: folder.name, list: "folders", folderId: folder.id }, props.onRowContextMenu)}
            >
              <button
                type="button"
                className="sidebar-folder__chevron"
                aria-label={isFocused ? "Show all folders" : open ? "Collapse folder" : "Expand folder"}
                onClick={(event) => {
                  event.stopPropagation();
                  if (isFocused) controller.focusedFolder.update(() => null);
                  else controller.toggleFolderGroup(folder.id);
                }}
              >
                {open ? "▾" : "▸"}
              </button>
              <span className="sidebar-folder__name">{folder.name}</span>
              {props.showCounts ? (
                isFocused ? (
                  <span className="sidebar-folder__count" title={count.title}>{count.count}</span>
                ) : (
                  <button
                    type="button"
                    className="sidebar-folder__count"
                    aria-label={`Focus ${folder.name}`}
                    title={count.title}
                    onClick={(event) => {
                      event.stopPropagation();
                      controller.focusedFolder.update(() => folder.id);
                    }}
                  >
                    {count.count}
                  </button>
                )
              ) : null}
            </div>
            {open ? (
              <ul className="sidebar-folder__files">
                {files.map((path) => (
                  <li key={path}>
                    <button
                      type="button"
                      className={`sidebar-list__row${path === props.activeFile ? " sidebar-list__row--active" : ""}${selection.selected.has(path) ? " sidebar-list__row--selected" : ""}`}
                      data-group-file={path}
                      data-drag-path={path}
                      title={path}
                      onPointerDown={(event) => {
                        if (event.button === 0) props.drag?.press(path, "file", { x: event.clientX, y: event.clientY });
                      }}
                      onClick={(event) => {
                        if (props.drag?.takeSwallowedClick()) return;
                        controller.clickFolderFile(files, path, { toggle: event.metaKey || event.ctrlKey, range: event.shiftKey });
                      }}
                      {...contextMenuProps({ kind: "file", path, name: basename(path), list: "folders", folderId: folder.id }, props.onRowContextMenu)}
                    >
                      {basename(path)}
                    </button>
                  </li>
                ))}
              </ul>
            ) : null}
          </div>
        );
      })}
      {linked.length > 0 ? (
        <div className="sidebar-folders__linked" role="group" aria-label="Linked">
          <h3 className="sidebar-list__heading">Linked</h3>
          {linked.map(({ folder, source }) => {
            const files = folderFilesShown(folder, context);
            const open = folderExpanded(folder, { expanded: props.expanded, focused, searching: context.search !== null, newFileIn: null, renaming: context.renaming });
            return (
              <div key={folder.id} className="sidebar-folder sidebar-folder--linked" data-group-id={folder.id}>
                <div className="sidebar-folder__header" onClick={() => controller.toggleFolderGroup(folder.id)}>
                  <button
                    type="button"
                    className="sidebar-folder__chevron"
                    aria-label={open ? "Collapse linked Folder" : "Expand linked Folder"}
                    onClick={(event) => {
                      event.stopPropagation();
                      controller.toggleFolderGroup(folder.id);
                    }}
                  >
                    {open ? "▾" : "▸"}
                  </button>
                  <span aria-hidden="true">⛓</span>
                  <span className="sidebar-folder__name">{folder.name}</span>
                  <span className="sidebar-folder__source" title={`Source: ${source}`}>{source}</span>
                  {props.showCounts ? <span className="sidebar-folder__count">{folderCount(files.length, folder.filePaths.length, props.countVisible).count}</span> : null}
                </div>
                {open ? (
                  <ul className="sidebar-folder__files">
                    {files.map((path) => (
                      <li key={path}>
                        <button
                          type="button"
                          className={`sidebar-list__row${path === props.activeFile ? " sidebar-list__row--active" : ""}`}
                          data-linked-file={path}
                          data-drag-path={path}
                          title={path}
                          onClick={() => openFile(path)}
                        >
                          {basename(path)}
                        </button>
                      </li>
                    ))}
                  </ul>
                ) : null}
              </div>
            );
          })}
        </div>
      ) : null}
      {disconnected.length > 0 ? (
        <div className="sidebar-folders__disconnected" role="group" aria-label="Disconnected">
          <h3 className="sidebar-list__heading">Disconnected</h3>
          {disconnected.map((folder) => (
            <div key={folder.id} className="sidebar-folder sidebar-folder--disconnected" data-group-id={folder.id}>
              <div className="sidebar-folder__header">
                <span className="sidebar-folder__name">{folder.name}</span>
                <button type="button" className="sidebar-folder__reconnect" aria-label={`Reconnect ${folder.name}`} onClick={() => props.onReconnect?.(folder.id)}>
                  Reconnect
                </button>
              </div>
            </div>
          ))}
        </div>
      ) : null}
    </section>
  );
}
