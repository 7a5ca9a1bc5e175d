// The Folders list: each Folder's header (chevron, name, count) and, when
// open, its documents in the user's order.
import { useMemo, useState } from "react";
import { disconnectedShown, folderCount, folderExpanded, folderFilesShown, foldersShown, type FolderContext, type FolderEntry, type LinkedFolder, type ProjectFileBlocks } from "../../model/sidebarLists";
import type { SidebarController, TreeDrag, TreeDragState } from "../../stores/sidebar";
import { createStateCell } from "../../stores/activation";
import { basename } from "../../platform/paths";
import { renameFieldValue } from "../../model/libraryTree";
import { InlineNameField, NewFileField } from "./InlineNameField";
import { contextMenuProps, type RowContextMenuHandler } from "./rowContextMenu";
import { useCell } from "./useCell";
import { DRAGGING_ROW, useDraggedPath } from "./useDraggedPath";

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
  /** Each document gets a done checkbox instead of its icon. */
  showCheckboxes?: boolean;
  onToggleDone?(path: string, done: boolean): void;
  /** The one Project of the tab: its Overview rows, and its documents outside every Folder. */
  project?: ProjectRows | null;
  /** A Folder header's "New File". */
  onNewFile?(folderId: string): void;
  /** Folder colours: a swatch beside the name, or the chevron filled with the colour. */
  colors?: { shown: boolean; chevrons: boolean };
  /** The name row of a new document: in a Folder at an index, or (no Folder) among the Project's own documents. */
  naming?: { folderId: string | null; index: number; onCommit(name: string): Promise<boolean>; onCancel(): void } | null;
  /**
   * Making a Folder in the tab's Projects: with no Folders the list offers
   * "New Folder", which opens the name field; answers whether it was made.
   */
  onCreateFolder?(name: string): Promise<boolean>;
}

export interface ProjectRows {
  /** The Overview document, or null when the Project has none yet. */
  overview: { path: string | null; onOpen(path: string): void; onCreate(): void } | null;
  files: ProjectFileBlocks;
  /** The block a dragged document is over. */
  dropOver: "top" | "bottom" | null;
}

const EMPTY_BLOCK = { top: "Drop here to move into the Project", bottom: "Drop here to keep below the Folders" } as const;

export function FoldersList(props: FoldersListProps) {
  const { controller, context } = props;
  const focused = useCell(controller.focusedFolder);
  const selection = useCell(controller.selection);
  const renaming = useCell(controller.renaming);
  const idle = useMemo(() => createStateCell<TreeDragState | null>(null), []);
  const dragState = useCell(props.drag?.state ?? idle);
  const dragged = useDraggedPath(props.drag);
  const headerDropAt = dragState?.over?.kind === "folderHeaders" ? dragState.over.index : null;
  const headerDropLine = <div key="header-drop-line" className="sidebar-drop-line" role="presentation" />;
  const over = dragState?.over ?? null;
  // A drop line among a Folder's rows (a reorder, or a document from elsewhere landing there); its header lit when it lands at the end.
  const dropAt = (folderId: string) =>
    (over?.kind === "folderOrder" || over?.kind === "collection") && over.folderId === folderId && over.index !== undefined ? over.index : null;
  const headerLit = (folderId: string) => over?.kind === "collection" && over.folderId === folderId && over.index === undefined;
  const shown = useMemo(() => foldersShown(props.folders, context, focused), [props.folders, context, focused]);
  const linked = useMemo(() => {
    const shownIds = new Set(foldersShown((props.linked ?? []).map((entry) => entry.folder), context, focused).map((folder) => folder.id));
    return (props.linked ?? []).filter((entry) => shownIds.has(entry.folder.id) && !props.folders.some((folder) => folder.id === entry.folder.id));
  }, [props.linked, props.folders, context, focused]);
  const disconnected = useMemo(() => disconnectedShown(props.disconnected ?? [], context, focused), [props.disconnected, context, focused]);
  // A Folder's colour, while colours are on: on its chevron with "Colored Chevrons", else as a swatch.
  const colorOf = (folder: FolderEntry) => (props.colors?.shown && folder.color ? folder.color : null);
  const chevronStyle = (folder: FolderEntry) => (props.colors?.chevrons && colorOf(folder) ? { color: colorOf(folder)! } : undefined);
  const swatch = (folder: FolderEntry) =>
    colorOf(folder) && !props.colors?.chevrons ? <span className="sidebar-folder__swatch" aria-hidden="true" style={{ background: colorOf(folder)! }} /> : null;
  const project = props.project ?? null;
  const hasProjectRows = project !== null && (project.overview !== null || project.files.top.length + project.files.bottom.length > 0 || project.dropOver !== null);
  const [namingFolder, setNamingFolder] = useState(false);
  const newFolder = props.onCreateFolder ?? null;
  const folderNameField = namingFolder && newFolder ? (
    <div className="sidebar-folder sidebar-folder--new">
      <InlineNameField
        label="Folder name"
        placeholder="Folder name…"
        initial=""
        cancelOnLeave
        selectOnFailure
        onCommit={async (name) => {
          const made = await newFolder(name);
          if (made) setNamingFolder(false);
          return made;
        }}
        onCancel={() => setNamingFolder(false)}
      />
    </div>
  ) : null;
  const newFolderButton =
    newFolder && props.folders.length === 0 && !namingFolder ? (
      <button type="button" className="sidebar-folders__new-folder" onClick={() => setNamingFolder(true)}>
        New Folder
      </button>
    ) : null;
  if (props.folders.length === 0 && linked.length === 0 && disconnected.length === 0 && !hasProjectRows) {
    if (!newFolder) return null;
    return (
      <section className="sidebar-folders" aria-label="Folders">
        {namingFolder ? folderNameField : <p className="sidebar-empty">No files or folders yet.</p>}
        {newFolderButton}
      </section>
    );
  }
  const openFile = (path: string) => controller.open(path, "group");
  const fileRow = (path: string, files: readonly string[], folderId: string | null) => {
    const done = context.isDone(path);
    if (renaming === path) {
      return (
        <li key={path} className="sidebar-folder__file">
          <InlineNameField label="Rename file" initial={renameFieldValue(basename(path))} onCommit={(value) => controller.commitRename(value)} onCancel={() => controller.cancelRename()} />
        </li>
      );
    }
    return (
      <li key={path} className="sidebar-folder__file" data-folder-row={folderId === null ? undefined : path}>
        {props.showCheckboxes ? (
          <input type="checkbox" aria-label={done ? "Mark not done" : "Mark done"} checked={done} onChange={() => props.onToggleDone?.(path, !done)} />
        ) : (
          <span className="sidebar-folder__file-icon" aria-hidden="true">📄</span>
        )}
        <button
          type="button"
          className={`sidebar-list__row${path === props.activeFile ? " sidebar-list__row--active" : ""}${selection.selected.has(path) ? " sidebar-list__row--selected" : ""}${path === dragged ? DRAGGING_ROW : ""}`}
          data-group-file={folderId === null ? undefined : path}
          data-project-file={folderId === null ? path : undefined}
          data-drag-path={path}
          title={path}
          onPointerDown={(event) => {
            if (event.button === 0) props.drag?.press(path, "file", { x: event.clientX, y: event.clientY }, null, folderId);
          }}
          onClick={(event) => {
            if (props.drag?.takeSwallowedClick()) return;
            controller.clickFolderFile(files, path, { toggle: event.metaKey || event.ctrlKey, range: event.shiftKey });
          }}
          onDoubleClick={() => controller.startRename(path)}
          {...contextMenuProps({ kind: "file", path, name: basename(path), list: "folders", ...(folderId === null ? {} : { folderId }) }, props.onRowContextMenu)}
        >
          {basename(path)}
        </button>
      </li>
    );
  };
  const naming = props.naming ?? null;
  const nameRow = (
    <li key="new-file" className="sidebar-folder__file sidebar-folder__new-file">
      {naming ? <NewFileField naming={naming} /> : null}
    </li>
  );
  /** The index counts every document of the Folder; the row goes after the shown ones before it. */
  const withNameRow = (rows: React.ReactNode[], folder: FolderEntry, shownFiles: readonly string[]) => {
    if (naming?.folderId !== folder.id) return rows;
    const at = shownFiles.filter((path) => folder.filePaths.indexOf(path) < naming.index).length;
    return [...rows.slice(0, at), nameRow, ...rows.slice(at)];
  };
  const withDropLine = (rows: React.ReactNode[], at: number | null) =>
    at === null ? rows : [...rows.slice(0, at), <li key="drop-line" className="sidebar-drop-line" role="presentation" />, ...rows.slice(at)];
  const projectBlock = (block: "top" | "bottom") => {
    if (!project) return null;
    const files = project.files[block];
    const over = project.dropOver === block;
    return (
      <div className={`sidebar-project-files${over ? " sidebar-project-files--drop-target" : ""}`} data-project-files-drop={block} role="group" aria-label={block === "top" ? "Project files" : "Project files below the Folders"}>
        {block === "top" && naming?.folderId === null ? <ul className="sidebar-folder__files">{nameRow}</ul> : null}
        {files.length === 0 ? (over ? <p className="sidebar-empty">{EMPTY_BLOCK[block]}</p> : null) : <ul className="sidebar-folder__files">{files.map((path) => fileRow(path, files, null))}</ul>}
      </div>
    );
  };
  const overview = project?.overview ?? null;
  return (
    <section className="sidebar-folders" aria-label="Folders" data-folder-headers="">
      {overview ? (
        overview.path ? (
          <button type="button" className="sidebar-list__row sidebar-overview" data-drag-path={overview.path} title={overview.path} onClick={() => overview.onOpen(overview.path!)}>
            Overview
          </button>
        ) : (
          <button type="button" className="sidebar-list__row sidebar-overview" title="Create this Project's Overview" onClick={overview.onCreate}>
            Overview
          </button>
        )
      ) : null}
      {projectBlock("top")}
      {shown.map((folder, position) => {
        const files = folderFilesShown(folder, context);
        const open = folderExpanded(folder, { expanded: props.expanded, focused, searching: context.search !== null, newFileIn: naming?.folderId ?? null, renaming: context.renaming });
        const count = folderCount(files.length, folder.filePaths.length, props.countVisible);
        const isFocused = focused === folder.id;
        return (
          <div key={folder.id} className="sidebar-folder" data-group-id={folder.id}>
            {headerDropAt === position ? headerDropLine : null}
            <div
              className={`sidebar-folder__header${dragState?.active && dragState.kind === "header" && dragState.path === folder.id ? " sidebar-folder__header--dragging" : ""}${headerLit(folder.id) ? " sidebar-folder__header--drop-target" : ""}`}
              data-group-drop-id={folder.id}
              onPointerDown={(event) => {
                if (event.button === 0) props.drag?.press(folder.id, "header", { x: event.clientX, y: event.clientY });
              }}
              onClick={() => {
                // The click that ends a header drag neither opens nor closes the Folder.
                if (props.drag?.takeSwallowedClick()) return;
                controller.headerClicks.click(folder.id);
              }}
              onDoubleClick={() => controller.headerClicks.doubleClick(folder.id)}
              {...contextMenuProps({ kind: "collection", path: "", name: folder.name, list: "folders", folderId: folder.id }, props.onRowContextMenu)}
            >
              <button
                type="button"
                className="sidebar-folder__chevron"
                style={chevronStyle(folder)}
                aria-label={isFocused ? "Show all folders" : open ? "Collapse folder" : "Expand folder"}
                onClick={(event) => {
                  event.stopPropagation();
                  if (isFocused) controller.focusedFolder.update(() => null);
                  else controller.toggleFolderGroup(folder.id);
                }}
              >
                {open ? "▾" : "▸"}
              </button>
              {swatch(folder)}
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
              {props.onNewFile ? (
                <button
                  type="button"
                  className="sidebar-folder__new-file-button"
                  aria-label={`New file in ${folder.name}`}
                  title="New File"
                  onClick={(event) => {
                    event.stopPropagation();
                    props.onNewFile!(folder.id);
                  }}
                >
                  +
                </button>
              ) : null}
            </div>
            {open ? (
              <ul className="sidebar-folder__files" data-folder-order={folder.id}>
                {withDropLine(withNameRow(files.map((path) => fileRow(path, files, folder.id)), folder, files), dropAt(folder.id))}
              </ul>
            ) : null}
          </div>
        );
      })}
      {headerDropAt !== null && headerDropAt >= shown.length ? headerDropLine : null}
      {folderNameField}
      {newFolderButton}
      {projectBlock("bottom")}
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
                    style={chevronStyle(folder)}
                    aria-label={open ? "Collapse linked Folder" : "Expand linked Folder"}
                    onClick={(event) => {
                      event.stopPropagation();
                      controller.toggleFolderGroup(folder.id);
                    }}
                  >
                    {open ? "▾" : "▸"}
                  </button>
                  <span aria-hidden="true">⛓</span>
                  {swatch(folder)}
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
