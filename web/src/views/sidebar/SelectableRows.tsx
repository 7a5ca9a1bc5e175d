// The rows of a hand-ordered list of documents (Next, Today): a listbox with
// several selectable rows, arrow keys moving the selection, Enter opening,
// Space toggling, and a drop line where a dragged document would land.
import { Fragment, type HTMLAttributes, type KeyboardEvent } from "react";
import type { ClickModifiers, ListSelection } from "../../model/sidebarLists";
import { basename } from "../../platform/paths";
import type { StateCell } from "../../stores/activation";
import { useCell } from "./useCell";
import { DRAGGING_ROW } from "./useDraggedPath";

export interface SelectableRowsProps {
  /** The listbox's name, and the row attribute (`data-<rows>-path`) that finds each row. */
  label: string;
  rows: "next" | "today";
  paths: readonly string[];
  selection: StateCell<ListSelection>;
  activeFile: string | null;
  dropIndex: number | null;
  click(path: string, modifiers: ClickModifiers): void;
  /** A pointer press that may become a drag. */
  press(path: string, point: { x: number; y: number }): void;
  /** Whether the click that ends a drag should be ignored. */
  takeSwallowedClick(): boolean;
  onOpen?(path: string): void;
  /** The document a running drag carries, whose row shows it. */
  dragged?: string | null;
  /** More attributes for the listbox and for each row. */
  listAttributes?: Record<string, string>;
  rowAttributes?(path: string): HTMLAttributes<HTMLDivElement> & Record<string, unknown>;
}

export function SelectableRows(props: SelectableRowsProps) {
  const { paths, click } = props;
  const selection = useCell(props.selection);
  const rowAttribute = `data-${props.rows}-path`;
  const line = (index: number) => (props.dropIndex === index ? <div className="sidebar-drop-line" role="presentation" /> : null);
  const onKeyDown = (event: KeyboardEvent<HTMLElement>, path: string, index: number) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      const to = Math.max(0, Math.min(paths.length - 1, index + (event.key === "ArrowDown" ? 1 : -1)));
      props.selection.update(() => ({ selected: new Set([paths[to]]), anchor: paths[to] }));
      event.currentTarget.parentElement?.querySelectorAll<HTMLElement>(`[${rowAttribute}]`)[to]?.focus();
    } else if (event.key === "Enter") {
      event.preventDefault();
      click(path, { toggle: event.metaKey || event.ctrlKey, range: event.shiftKey });
    } else if (event.key === " " && !event.metaKey && !event.ctrlKey && !event.shiftKey) {
      // Space alone toggles the row as a Command-click would.
      event.preventDefault();
      click(path, { toggle: true, range: false });
    }
  };
  return (
    <div role="listbox" aria-multiselectable="true" aria-label={props.label} {...props.listAttributes}>
      {paths.map((path, index) => (
        <Fragment key={path}>
          {line(index)}
          <div
            role="option"
            tabIndex={0}
            aria-selected={selection.selected.has(path)}
            className={`sidebar-list__row${path === props.activeFile ? " sidebar-list__row--active" : ""}${selection.selected.has(path) ? " sidebar-list__row--selected" : ""}${path === props.dragged ? DRAGGING_ROW : ""}`}
            {...{ [rowAttribute]: path }}
            data-list-path={path}
            data-drag-path={path}
            title={path}
            onPointerDown={(event) => {
              if (event.button === 0) props.press(path, { x: event.clientX, y: event.clientY });
            }}
            onClick={(event) => {
              if (props.takeSwallowedClick()) return;
              click(path, { toggle: event.metaKey || event.ctrlKey, range: event.shiftKey });
            }}
            onDoubleClick={props.onOpen ? () => props.onOpen?.(path) : undefined}
            onKeyDown={(event) => onKeyDown(event, path, index)}
            {...props.rowAttributes?.(path)}
          >
            {basename(path)}
          </div>
        </Fragment>
      ))}
      {line(paths.length)}
    </div>
  );
}
