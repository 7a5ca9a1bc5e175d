// The library tree (role tree): only the rows in view are drawn, so a
// library of tens of thousands of files scrolls and opens quickly.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import type { FileTreeNode } from "../../model/appState";
import { isLockedDocument, renameFieldValue, rowIndent, rowWindow, scrollToShow, treeKeyAction, visibleRows, type NewFilePlace } from "../../model/libraryTree";
import { folderColor } from "../../model/projectLayout";
import type { SidebarController, TreeDrag } from "../../stores/sidebar";
import { InlineNameField, NewFileField } from "./InlineNameField";
import { contextMenuProps, type RowContextMenuHandler } from "./rowContextMenu";
import { useCell } from "./useCell";

export const TREE_ROW_HEIGHT = 26;

export interface FileTreeProps {
  roots: readonly FileTreeNode[];
  activeFile: string | null;
  controller: SidebarController;
  drag: TreeDrag;
  onRowContextMenu?: RowContextMenuHandler;
  onOpenFolder(): void;
  /** The row where a new document is being named, and what its field does. */
  newFile: NewFilePlace | null;
  onCreateFile(name: string): Promise<boolean>;
  onCancelNewFile(): void;
  /** Rows under a dragged document show whether it is over their upper or lower half (the File Manager's tree). */
  marksDragRows?: boolean;
  /** Linked items show below: an empty tree then says nothing of its own. */
  hasLinked?: boolean;
  /** The folders' colours while colours are on; a folder's icon takes the colour of the innermost coloured folder holding it. */
  folderColors?: Readonly<Record<string, string>> | null;
}

const rowId = (index: number) => `sidebar-tree-row-${index}`;
const iconColor = (color: string) => (color === "" ? undefined : { color });

export function FileTree(props: FileTreeProps) {
  const { controller, drag } = props;
  const rows = useMemo(() => visibleRows(props.roots, props.newFile), [props.roots, props.newFile]);
  const selection = useCell(controller.selection);
  const renaming = useCell(controller.renaming);
  const dragState = useCell(drag.state);
  const scroller = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [viewHeight, setViewHeight] = useState(400);
  const [focused, setFocused] = useState(-1);

  useLayoutEffect(() => {
    const element = scroller.current;
    if (!element) return;
    const measure = () => setViewHeight(element.clientHeight);
    measure();
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    observer?.observe(element);
    return () => observer?.disconnect();
  }, []);

  // The focused row stays in view as the keyboard moves it.
  useEffect(() => {
    const element = scroller.current;
    if (!element || focused < 0) return;
    const top = scrollToShow(focused, TREE_ROW_HEIGHT, element.scrollTop, element.clientHeight);
    if (top !== null) element.scrollTop = top;
  }, [focused]);

  const visiblePaths = useMemo(() => rows.filter((row) => !row.newFile).map((row) => row.node.path), [rows]);

  if (rows.length === 0) {
    if (props.hasLinked) return null;
    return (
      <div className="sidebar-tree-empty">
        <p>No folder open</p>
        <button type="button" onClick={props.onOpenFolder}>Open Folder</button>
      </div>
    );
  }

  const onKeyDown = (event: KeyboardEvent) => {
    const row = rows[focused];
    if (event.key === "F2" && row && !row.newFile && row.node.type === "file") {
      event.preventDefault();
      controller.startRename(row.node.path);
      return;
    }
    const action = treeKeyAction(rows, focused, event.key);
    if (action.kind === "none") return;
    event.preventDefault();
    if (action.kind === "focus") setFocused(action.index);
    else if (action.kind === "expand") controller.setExpanded(action.path, true);
    else if (action.kind === "collapse") controller.setExpanded(action.path, false);
    else controller.clickTreeRow(visiblePaths, rows[action.index].node.path, { toggle: false, range: false });
  };

  const { first, end } = rowWindow(rows.length, TREE_ROW_HEIGHT, scrollTop, viewHeight);
  const drawn = [];
  for (let index = first; index < end; index++) {
    const { node, depth } = rows[index];
    if (rows[index].newFile) {
      drawn.push(
        <div key="new-file" className="tree-node tree-node--new-file" style={{ top: index * TREE_ROW_HEIGHT, height: TREE_ROW_HEIGHT, paddingLeft: rowIndent(depth) }}>
          <NewFileField naming={{ onCommit: props.onCreateFile, onCancel: props.onCancelNewFile }} />
        </div>,
      );
      continue;
    }
    const folder = node.type === "folder";
    const classes = ["tree-node", folder ? "tree-node--folder" : "tree-node--file"];
    if (node.path === props.activeFile) classes.push("tree-node--active");
    if (selection.selected.has(node.path)) classes.push("tree-node--selected");
    if (index === focused) classes.push("tree-node--focused");
    if (dragState.active && dragState.path === node.path) classes.push("tree-node--dragging");
    if (dragState.over?.kind === "folder" && dragState.over.path === node.path) classes.push("tree-node--drag-over-inside");
    else if (props.marksDragRows && dragState.mark?.path === node.path) classes.push(`tree-node--drag-over-${dragState.mark.side}`);
    const locked = !folder && isLockedDocument(node.path);
    drawn.push(
      <div
        key={node.path}
        id={rowId(index)}
        role="treeitem"
        aria-level={depth + 1}
        aria-selected={selection.selected.has(node.path)}
        aria-expanded={folder ? node.expanded === true : undefined}
        className={classes.join(" ")}
        data-tree-path={node.path}
        data-drag-path={node.path}
        data-tree-drop-folder={folder ? node.path : undefined}
        draggable={false}
        style={{ top: index * TREE_ROW_HEIGHT, height: TREE_ROW_HEIGHT, paddingLeft: rowIndent(depth) }}
        onPointerDown={(event: PointerEvent) => {
          if (event.button === 0) drag.press(node.path, node.type, { x: event.clientX, y: event.clientY });
        }}
        onClick={(event) => {
          if (drag.takeSwallowedClick()) return;
          setFocused(index);
          controller.clickTreeRow(visiblePaths, node.path, { toggle: event.metaKey || event.ctrlKey, range: event.shiftKey });
        }}
        onDoubleClick={() => {
          if (!folder) void controller.openInEditor(node.path);
        }}
        {...contextMenuProps({ kind: node.type, path: node.path, name: node.name, list: "tree" }, (target, point) => {
          controller.selectForMenu(node.path);
          props.onRowContextMenu?.(target, point);
        })}
      >
        <span className="tree-node__icon" aria-hidden="true" style={folder && props.folderColors ? iconColor(folderColor(node.path, props.folderColors)) : undefined}>
          {folder ? (node.expanded ? "▾" : "▸") : "·"}
        </span>
        {renaming === node.path ? (
          <InlineNameField label="Rename file" initial={renameFieldValue(node.name)} onCommit={(value) => controller.commitRename(value)} onCancel={() => controller.cancelRename()} />
        ) : (
          <span className="tree-node__name">{node.name}</span>
        )}
        {folder ? (
          <button
            type="button"
            className="tree-node__add"
            aria-label={`New file in ${node.name}`}
            title="New File"
            onPointerDown={(event) => event.stopPropagation()}
            onClick={(event) => {
              event.stopPropagation();
              controller.startNewFile(node.path);
            }}
          />
        ) : null}
        {locked ? <span className="tree-node__lock" aria-label="Locked" title="Locked">🔒</span> : null}
      </div>,
    );
  }

  return (
    <div
      ref={scroller}
      className="sidebar-tree"
      role="tree"
      aria-label="Files"
      tabIndex={0}
      aria-activedescendant={focused >= first && focused < end ? rowId(focused) : undefined}
      onKeyDown={onKeyDown}
      onFocus={() => {
        if (focused < 0) setFocused(Math.max(0, visiblePaths.indexOf(props.activeFile ?? "")));
      }}
      onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}
    >
      <div className="sidebar-tree__rows" style={{ height: rows.length * TREE_ROW_HEIGHT }}>
        {drawn}
      </div>
    </div>
  );
}
