// One short list of documents under a heading (Pinned, Favorites, Recent).
import type { ReactNode } from "react";
import { basename } from "../../platform/paths";
import { contextMenuProps, type RowContextMenuHandler, type RowTarget } from "./rowContextMenu";

export interface DocumentListProps {
  list: RowTarget["list"];
  heading: string;
  paths: readonly string[];
  activeFile: string | null;
  onOpen(path: string): void;
  onRowContextMenu?: RowContextMenuHandler;
  /** Shown when the list is empty; without it an empty list draws nothing. */
  emptyText?: string;
  footer?: ReactNode;
  onPointerEnter?(): void;
  onPointerLeave?(): void;
}

export function DocumentList(props: DocumentListProps) {
  if (props.paths.length === 0 && props.emptyText === undefined) return null;
  return (
    <section className={`sidebar-list sidebar-list--${props.list}`} aria-label={props.heading} onPointerEnter={props.onPointerEnter} onPointerLeave={props.onPointerLeave}>
      <h3 className="sidebar-list__heading">{props.heading}</h3>
      {props.paths.length === 0 ? <p className="sidebar-empty">{props.emptyText}</p> : null}
      <ul>
        {props.paths.map((path) => (
          <li key={path}>
            <button
              type="button"
              className={`sidebar-list__row${path === props.activeFile ? " sidebar-list__row--active" : ""}`}
              data-list-path={path}
              title={path}
              onClick={() => props.onOpen(path)}
              {...contextMenuProps({ kind: "file", path, name: basename(path), list: props.list }, props.onRowContextMenu)}
            >
              {basename(path)}
            </button>
          </li>
        ))}
      </ul>
      {props.footer}
    </section>
  );
}
