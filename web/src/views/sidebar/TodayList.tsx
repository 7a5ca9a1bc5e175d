// Today: the documents planned for today (role listbox, several selectable),
// with its own selection; rows are put in order by dragging within the list.
// It sits in the sidebar, so it is a region, not a dialog: a dialog would
// count as an overlay and hold the window's keys (Escape) back; Escape
// pressed inside it closes it.
import { parseDayKey } from "../../model/dates";
import type { TodayCollection } from "../../model/sidebarLists";
import { basename } from "../../platform/paths";
import type { TodayList as TodayService, TreeDrag } from "../../stores/sidebar";
import { DocumentList } from "./DocumentList";
import { NewFileRow } from "./InlineNameField";
import { escapeClosesPanel } from "./panelEscape";
import { contextMenuProps, type RowContextMenuHandler } from "./rowContextMenu";
import { SelectableRows } from "./SelectableRows";
import { useDraggedPath } from "./useDraggedPath";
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
  collections: readonly TodayCollection[];
  onRemoveCollection(collection: TodayCollection): void;
  /** Shows the Project or Folder in the sidebar. */
  onOpenCollection(collection: TodayCollection): void;
  onRowContextMenu?: RowContextMenuHandler;
  /** Offered while the Pinned section is shown: its documents listed first in Today. */
  pinned?: { paths: readonly string[]; folderColors: Readonly<Record<string, string>> | null; atTop: boolean; onAtTopChange(on: boolean): void; onOpen(path: string): void };
}

export const TODAY_EMPTY = "No files planned for today.";

// Built once: the engine builds a formatter for every date it is asked to
// format with options, and the heading is drawn again at every change of the frame.
let headingDate: Intl.DateTimeFormat | undefined;

function dayLabel(dayKey: string): string {
  const parts = parseDayKey(dayKey);
  if (!parts) return "Today";
  headingDate ??= new Intl.DateTimeFormat(undefined, { weekday: "long", month: "long", day: "numeric" });
  return headingDate.format(new Date(parts.year, parts.month - 1, parts.day));
}

function CollectionHeader({ collection, today, activeFile, onRemove, onOpen }: {
  collection: TodayCollection;
  today: TodayService;
  activeFile: string | null;
  onRemove(): void;
  onOpen(): void;
}) {
  const toggles = useCell(today.toggles);
  const open = !toggles.has(`!${collection.id}`);
  const empty = collection.kind === "project" ? "No files in this project" : "No files in this folder";
  const planned = new Set(collection.alreadyPlannedPaths);
  const openFile = (path: string) => void today.openInEditor(path);
  return (
    <li className="sidebar-today__collection" data-today-collection={collection.id}>
      <div
        role="button"
        tabIndex={0}
        aria-expanded={open}
        className={`sidebar-today__collection-head${collection.available ? "" : " sidebar-today__collection-head--unavailable"}`}
        title={collection.available ? collection.name : `${collection.name} (disconnected)`}
        onClick={() => today.toggleCollection(collection.id)}
        onDoubleClick={onOpen}
        onKeyDown={(event) => {
          // Enter and Space on the remove button inside belong to that button.
          if (event.target !== event.currentTarget) return;
          if (event.key !== "Enter" && event.key !== " ") return;
          event.preventDefault();
          today.toggleCollection(collection.id);
        }}
      >
        <span aria-hidden="true">{collection.kind === "project" ? "◆" : "▣"}</span>
        <span className="sidebar-today__collection-name">{collection.name}</span>
        <button
          type="button"
          className="sidebar-today__collection-remove"
          aria-label={`Remove ${collection.name} from Planner`}
          onClick={(event) => {
            event.stopPropagation();
            onRemove();
          }}
        >
          ×
        </button>
      </div>
      {open ? (
        <ul className="sidebar-today__collection-files">
          {collection.visibleFilePaths.length === 0 ? <li className="sidebar-empty">{empty}</li> : null}
          {collection.visibleFilePaths.map((path) => (
            <li key={path}>
              <button
                type="button"
                className={`sidebar-list__row${path === activeFile ? " sidebar-list__row--active" : ""}`}
                data-today-collection-file={path}
                data-drag-path={path}
                onClick={() => openFile(path)}
                onDoubleClick={() => openFile(path)}
              >
                {basename(path)}
                {planned.has(path) ? <span className="sidebar-today__also" title="Also planned on this day on its own"> •</span> : null}
              </button>
            </li>
          ))}
          {collection.remainingCount > 0 ? <li className="sidebar-today__more">{`${collection.remainingCount} more`}</li> : null}
        </ul>
      ) : null}
    </li>
  );
}

export function TodayList(props: TodayListProps) {
  const { today, drag, paths } = props;
  const dragState = useCell(drag.state);
  const dragged = useDraggedPath(drag);
  const dropIndex = dragState.over?.kind === "reorder" && dragState.over.list === "today" ? dragState.over.index : null;
  return (
    <section
      className={`sidebar-list sidebar-list--today${dragState.over?.kind === "today" ? " sidebar-list--drop-target" : ""}`}
      aria-label="Today"
      data-today-drop=""
      onKeyDown={(event) => {
        // Escape with the focus in the panel closes it (the window's Escape action is left alone).
        if (!escapeClosesPanel(event.nativeEvent, null, drag.state.get().active)) return;
        event.preventDefault();
        props.onClose();
      }}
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
        {props.pinned ? (
          <button
            type="button"
            className="sidebar-today__setting"
            aria-pressed={props.pinned.atTop}
            title="Today settings"
            onClick={() => props.pinned!.onAtTopChange(!props.pinned!.atTop)}
          >
            Pinned files at top: {props.pinned.atTop ? "ON" : "OFF"}
          </button>
        ) : null}
        <button type="button" className="sidebar-today__setting" onClick={props.onNewFile}>New file in Today</button>
        <button type="button" className="sidebar-today__close" aria-label="Close Today" onClick={props.onClose}>×</button>
      </div>
      {props.pinned?.atTop ? (
        <DocumentList list="pinned" heading="Pinned" paths={props.pinned.paths} folderColors={props.pinned.folderColors} activeFile={props.activeFile} onOpen={props.pinned.onOpen} onRowContextMenu={props.onRowContextMenu} />
      ) : null}
      {props.naming ? <NewFileRow naming={{ onCommit: props.onCreateFile, onCancel: props.onCancelNewFile }} /> : null}
      {props.collections.length > 0 ? (
        <ul className="sidebar-today__collections" aria-label="Planned collections">
          {props.collections.map((collection) => (
            <CollectionHeader
              key={collection.id}
              collection={collection}
              today={today}
              activeFile={props.activeFile}
              onRemove={() => props.onRemoveCollection(collection)}
              onOpen={() => props.onOpenCollection(collection)}
            />
          ))}
        </ul>
      ) : null}
      {paths.length === 0 && !props.naming ? <p className="sidebar-empty">{TODAY_EMPTY}</p> : null}
      <SelectableRows
        label="Today files"
        rows="today"
        paths={paths}
        selection={today.selection}
        activeFile={props.activeFile}
        dropIndex={dropIndex}
        dragged={dragged}
        click={(path, modifiers) => today.click(path, modifiers)}
        press={(path, point) => drag.press(path, "file", point, "today")}
        takeSwallowedClick={() => drag.takeSwallowedClick()}
        onOpen={(path) => void today.openInEditor(path)}
        listAttributes={{ "data-reorder-list": "today" }}
        rowAttributes={(path) => ({ "data-reorder-row": "", ...contextMenuProps({ kind: "file", path, name: basename(path), list: "today" }, props.onRowContextMenu) })}
      />
    </section>
  );
}
