// Today: the documents planned for today (role listbox, several selectable),
// with its own selection; rows are put in order by dragging within the list.
// It sits in the sidebar, so it is a region, not a dialog: a dialog would
// count as an overlay and hold the window's keys (Escape) back.
import { parseDayKey } from "../../model/dates";
import type { TodayList as TodayService, TreeDrag } from "../../stores/sidebar";
import { InlineNameField } from "./InlineNameField";
import { SelectableRows } from "./SelectableRows";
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
  const dragState = useCell(drag.state);
  const dropIndex = dragState.over?.kind === "reorder" && dragState.over.list === "today" ? dragState.over.index : null;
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
      <SelectableRows
        label="Today files"
        rows="today"
        paths={paths}
        selection={today.selection}
        activeFile={props.activeFile}
        dropIndex={dropIndex}
        click={(path, modifiers) => today.click(path, modifiers)}
        press={(path, point) => drag.press(path, "file", point, "today")}
        takeSwallowedClick={() => drag.takeSwallowedClick()}
        onOpen={(path) => void today.openInEditor(path)}
        listAttributes={{ "data-reorder-list": "today" }}
        rowAttributes={() => ({ "data-reorder-row": "" })}
      />
    </section>
  );
}
