// One short list of documents under a heading (Pinned, Favorites, Recent).
import { Fragment, type ReactNode } from "react";
import { folderColor } from "../../model/projectLayout";
import { basename } from "../../platform/paths";
import { folderTint } from "../../ui";
import type { ReorderList, TreeDrag } from "../../stores/sidebar";
import { DRAGGING_ROW, useDraggedPath } from "./useDraggedPath";
import { contextMenuProps, type RowContextMenuHandler } from "./rowContextMenu";
import { PLAIN_SECTIONS, SectionHeading, sectionClasses, type SectionLook } from "./SectionHeading";

export interface DocumentListProps {
  list: "pinned" | "favorites" | "recent";
  heading: string;
  /** Headings as icons, dividers between sections; plain without it. */
  look?: SectionLook;
  paths: readonly string[];
  activeFile: string | null;
  onOpen(path: string): void;
  onRowContextMenu?: RowContextMenuHandler;
  /** Shown when the list is empty; without it an empty list draws nothing. */
  emptyText?: string;
  /** Drawn under the heading, above the rows. */
  header?: ReactNode;
  footer?: ReactNode;
  onPointerEnter?(): void;
  onPointerLeave?(): void;
  /** Rows dragged within the list put it in a new order. */
  reorder?: { drag: TreeDrag; list: ReorderList; dropIndex: number | null };
  /** Rows dragged onto another list (Next, Today) land there. */
  drag?: TreeDrag;
  /** Folder colours by folder path: each row drawn in its folder's colour (Pinned, while colours are on). */
  folderColors?: Readonly<Record<string, string>> | null;
}

export function DocumentList(props: DocumentListProps) {
  const { reorder } = props;
  const drag = reorder?.drag ?? props.drag;
  const dragged = useDraggedPath(drag);
  const look = props.look ?? PLAIN_SECTIONS;
  if (props.paths.length === 0 && props.emptyText === undefined) return null;
  const line = (index: number) => (reorder?.dropIndex === index ? <li className="sidebar-drop-line" role="presentation" /> : null);
  return (
    <section className={sectionClasses(props.list, look)} aria-label={props.heading} onPointerEnter={props.onPointerEnter} onPointerLeave={props.onPointerLeave}>
      <SectionHeading section={props.list} label={props.heading} look={look} />
      {props.header}
      {props.paths.length === 0 && props.emptyText ? <p className="sidebar-empty">{props.emptyText}</p> : null}
      <ul data-reorder-list={reorder?.list}>
        {props.paths.map((path, index) => (
          <Fragment key={path}>
            {line(index)}
            <li>
              <button
                type="button"
                className={`sidebar-list__row${path === props.activeFile ? " sidebar-list__row--active" : ""}${path === dragged ? DRAGGING_ROW : ""}`}
                data-list-path={path}
                data-drag-path={path}
                data-reorder-row={reorder ? "" : undefined}
                title={path}
                style={props.folderColors ? folderTint(folderColor(path, props.folderColors), path === props.activeFile) : undefined}
                onPointerDown={(event) => {
                  if (drag && event.button === 0) drag.press(path, "file", { x: event.clientX, y: event.clientY }, reorder?.list ?? null);
                }}
                onClick={() => {
                  if (drag?.takeSwallowedClick()) return;
                  props.onOpen(path);
                }}
                {...contextMenuProps({ kind: "file", path, name: basename(path), list: props.list }, props.onRowContextMenu)}
              >
                {basename(path)}
              </button>
            </li>
          </Fragment>
        ))}
        {line(props.paths.length)}
      </ul>
      {props.footer}
    </section>
  );
}
