// Next: the hand-ordered list of what to work on (role listbox, several
// selectable), with a drop line where a dragged document would land.
import { Fragment, type KeyboardEvent } from "react";
import { basename } from "../../platform/paths";
import type { SidebarController, TreeDrag } from "../../stores/sidebar";
import { contextMenuProps, type RowContextMenuHandler } from "./rowContextMenu";
import { useCell } from "./useCell";

export interface NextListProps {
  controller: SidebarController;
  /** A row dragged within the list lands at the drop line, like any dropped document. */
  drag: TreeDrag;
  paths: readonly string[];
  activeFile: string | null;
  /** The index a dragged document would land at, while one is over the list. */
  dropIndex: number | null;
  onRowContextMenu?: RowContextMenuHandler;
}

export const NEXT_EMPTY = "Drag files here or choose “Add to Next” from a file’s menu.";

export function NextList(props: NextListProps) {
  const { controller, paths } = props;
  const selection = useCell(controller.selection);
  const line = (index: number) => (props.dropIndex === index ? <div className="sidebar-drop-line" role="presentation" /> : null);
  const onKeyDown = (event: KeyboardEvent, path: string, index: number) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      const to = Math.max(0, Math.min(paths.length - 1, index + (event.key === "ArrowDown" ? 1 : -1)));
      controller.selection.update(() => ({ selected: new Set([paths[to]]), anchor: paths[to] }));
      event.currentTarget.parentElement?.querySelectorAll<HTMLElement>("[data-next-path]")[to]?.focus();
    } else if (event.key === "Enter") {
      event.preventDefault();
      controller.clickNext(paths, path, { toggle: event.metaKey || event.ctrlKey, range: event.shiftKey });
    } else if (event.key === " " && !event.metaKey && !event.ctrlKey && !event.shiftKey) {
      // Space alone toggles the row as a Command-click would.
      event.preventDefault();
      controller.clickNext(paths, path, { toggle: true, range: false });
    }
  };
  return (
    <section className="sidebar-list sidebar-list--next" aria-label="Next" data-next-drop="">
      <h3 className="sidebar-list__heading">Next{paths.length > 0 ? ` · ${paths.length}` : ""}</h3>
      {paths.length === 0 ? <p className="sidebar-empty">{NEXT_EMPTY}</p> : null}
      <div role="listbox" aria-multiselectable="true" aria-label="Next files">
        {paths.map((path, index) => (
          <Fragment key={path}>
            {line(index)}
            <div
              role="option"
              tabIndex={0}
              aria-selected={selection.selected.has(path)}
              className={`sidebar-list__row${path === props.activeFile ? " sidebar-list__row--active" : ""}${selection.selected.has(path) ? " sidebar-list__row--selected" : ""}`}
              data-next-path={path}
              data-list-path={path}
              title={path}
              onPointerDown={(event) => {
                if (event.button === 0) props.drag.press(path, "file", { x: event.clientX, y: event.clientY });
              }}
              onClick={(event) => {
                if (props.drag.takeSwallowedClick()) return;
                controller.clickNext(paths, path, { toggle: event.metaKey || event.ctrlKey, range: event.shiftKey });
              }}
              onKeyDown={(event) => onKeyDown(event, path, index)}
              {...contextMenuProps({ kind: "file", path, name: basename(path), list: "next" }, props.onRowContextMenu)}
            >
              {basename(path)}
            </div>
          </Fragment>
        ))}
        {line(paths.length)}
      </div>
    </section>
  );
}
