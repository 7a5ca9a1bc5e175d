// Today: the documents planned for today (role listbox, several selectable),
// with its own selection; rows are put in order by dragging within the list.
// It sits in the sidebar, so it is a region, not a dialog: a dialog would
// count as an overlay and hold the window's keys (Escape) back.
import { Fragment, type KeyboardEvent } from "react";
import { parseDayKey } from "../../model/dates";
import { basename } from "../../platform/paths";
import type { TodayList as TodayService, TreeDrag } from "../../stores/sidebar";
import { InlineNameField } from "./InlineNameField";
import { useCell } from "./useCell";

export interface TodayListProps {
  today: TodayService;
  drag: TreeDrag;
  paths: readonly string[];
  activeFile: string | null;
  startOnToday: boolean;
  onStartOnTodayChange(on: boolean): void;
  onClose(): void;
  /** The name row of a new document for today, while it shows. */
  naming: boolean;
  onNewFile(): void;
  onCreateFile(name: string): Promise<boolean>;
  onCancelNewFile(): void;
}

export const TODAY_EMPTY = "No files planned for today.";

function dayLabel(dayKey: string): string {
  const parts = parseDayKey(dayKey);
  if (!parts) return "Today";
  return new Date(parts.year, parts.month - 1, parts.day).toLocaleDateString(undefined, { weekday: "long", month: "long", day: "numeric" });
}

export function TodayList(props: TodayListProps) {
  const { today, drag, paths } = props;
  const selection = useCell(today.selection);
  const dragState = useCell(drag.state);
  const dropIndex = dragState.over?.kind === "reorder" && dragState.over.list === "today" ? dragState.over.index : null;
  const line = (index: number) => (dropIndex === index ? <div className="sidebar-drop-line" role="presentation" /> : null);
  const onKeyDown = (event: KeyboardEvent, path: string, index: number) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      const to = Math.max(0, Math.min(paths.length - 1, index + (event.key === "ArrowDown" ? 1 : -1)));
      today.selection.update(() => ({ selected: new Set([paths[to]]), anchor: paths[to] }));
      event.currentTarget.parentElement?.querySelectorAll<HTMLElement>("[data-today-path]")[to]?.focus();
    } else if (event.key === "Enter") {
      event.preventDefault();
      today.click(path, { toggle: event.metaKey || event.ctrlKey, range: event.shiftKey });
    } else if (event.key === " " && !event.metaKey && !event.ctrlKey && !event.shiftKey) {
      // Space alone toggles the row as a Command-click would.
      event.preventDefault();
      today.click(path, { toggle: true, range: false });
    }
  };
  return (
    <section
      className={`sidebar-list sidebar-list--today${dragState.over?.kind === "today" ? " sidebar-list--drop-target" : ""}`}
      aria-label="Today"
      data-today-drop=""
    >
      <div className="sidebar-today__head">
        <h3 className="sidebar-list__heading">{dayLabel(today.dayKey())}</h3>
        <button
          type="button"
          className="sidebar-today__setting"
          aria-pressed={props.startOnToday}
          title="Today settings"
          onClick={() => props.onStartOnTodayChange(!props.startOnToday)}
        >
          Open Today on launch: {props.startOnToday ? "ON" : "OFF"}
        </button>
        <button type="button" className="sidebar-today__setting" onClick={props.onNewFile}>New file in Today</button>
        <button type="button" className="sidebar-today__close" aria-label="Close Today" onClick={props.onClose}>×</button>
      </div>
      {props.naming ? (
        <div className="sidebar-list__row sidebar-today__new-file">
          <InlineNameField label="New file name" placeholder="File name" initial="" onCommit={props.onCreateFile} onCancel={props.onCancelNewFile} />
        </div>
      ) : null}
      {paths.length === 0 && !props.naming ? <p className="sidebar-empty">{TODAY_EMPTY}</p> : null}
      <div role="listbox" aria-multiselectable="true" aria-label="Today files" data-reorder-list="today">
        {paths.map((path, index) => (
          <Fragment key={path}>
            {line(index)}
            <div
              role="option"
              tabIndex={0}
              aria-selected={selection.selected.has(path)}
              className={`sidebar-list__row${path === props.activeFile ? " sidebar-list__row--active" : ""}${selection.selected.has(path) ? " sidebar-list__row--selected" : ""}`}
              data-today-path={path}
              data-list-path={path}
              data-reorder-row=""
              title={path}
              onPointerDown={(event) => {
                if (event.button === 0) drag.press(path, "file", { x: event.clientX, y: event.clientY }, "today");
              }}
              onClick={(event) => {
                if (drag.takeSwallowedClick()) return;
                today.click(path, { toggle: event.metaKey || event.ctrlKey, range: event.shiftKey });
              }}
              onDoubleClick={() => void today.openInEditor(path)}
              onKeyDown={(event) => onKeyDown(event, path, index)}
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
