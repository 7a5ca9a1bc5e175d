// One day column: its header and what is planned on it (files, Projects and
// Folders, board columns, events, tasks), each item draggable to another day
// or place. Beside the hour grid a day comes in two parts: what stays above
// the grid and what goes below it.
import { useRef, useState, type CSSProperties, type PointerEvent as ReactPointerEvent, type ReactNode } from "react";
import type { DayAssignment, WeekdayName } from "../../model/appState/types";
import type { PlannerPosition, PlannerScope } from "../../model/planner";
import type { CalendarEvent } from "../../stores/calendar";
import { FileText } from "lucide-react";
import { linkifyText, useDismiss } from "../../ui";
import { EventItem, type DayCalendar } from "./EventItem";
import { indexVisiblePlannerEntries, TWO_LETTER } from "./plannerDays";
import type { PlannerItemKind } from "./plannerDrag";
import type { PlannerHandlers, ResolvedBoardColumn, ResolvedCollection, ResolvedPlannerTask } from "./plannerTypes";

export const COLLECTION_FILE_LIMIT = 20;

export const fileLabel = (path: string) => (path.split("/").pop() ?? path).replace(/\.[^.]+$/, "");

export interface DragStartRequest {
  kind: PlannerItemKind;
  key: string;
  filePath: string;
  label: string;
  source: PlannerPosition;
}

/** The whole day, or the part above or below the hour grid. */
export type DayPart = "all" | "top" | "bottom";
type Section = "files" | "collections" | "columns" | "events" | "tasks";

export function daySections(part: DayPart, filesAtBottom: boolean, collectionsAtBottom: boolean): Section[] {
  if (part === "all") return ["files", "collections", "columns", "events", "tasks"];
  if (part === "top") return [...(collectionsAtBottom ? [] : (["collections"] as const)), ...(filesAtBottom ? [] : (["files"] as const)), "events"];
  return [...(collectionsAtBottom ? (["collections"] as const) : []), "columns", "tasks", ...(filesAtBottom ? (["files"] as const) : [])];
}

export interface DayEvents {
  /** This date's events; beside the hour grid only the all-day ones are listed. */
  list: readonly CalendarEvent[];
  calendar: DayCalendar;
  todayIso: string;
  /** The inline "Event title..." field is open on this day. */
  inlineCreate: boolean;
  onInlineCreate(title: string): void;
  onInlineCancel(): void;
}

export interface PlannerDayProps {
  part: DayPart;
  filesAtBottom: boolean;
  collectionsAtBottom: boolean;
  /** Absent while the calendar is off. */
  events: DayEvents | null;
  /** The second week beside the hour grid shows its files only as a count. */
  filesAsCount?: boolean;
  /** The day's actions menu. */
  onHeaderMenu: ((point: { x: number; y: number }) => void) | null;
  /** The week (or three-day) arrows carried by the first and last headers. */
  navigation: { before: ReactNode; after: ReactNode } | null;
  week: number;
  scope: PlannerScope;
  day: WeekdayName;
  iso: string;
  entry: DayAssignment;
  tasks: readonly ResolvedPlannerTask[];
  boardColumns: readonly ResolvedBoardColumn[];
  collections: readonly ResolvedCollection[];
  isToday: boolean;
  narrow: boolean;
  showDayNumbers: boolean;
  activeFile: string | null;
  isVisible: (path: string) => boolean;
  repeatingHere: ReadonlySet<string>;
  /** Show Colors tints files with their folder colour; Show Icons gives each a file icon. */
  colors: { show: boolean; icons: boolean; of(path: string): string };
  /** The day belongs to the first row shown, which the keyboard selection moves through. */
  firstRow: boolean;
  /** The keyboard selection rests on this day. */
  selected: boolean;
  /** A drag over this day; slot -1 highlights the day without a place (a sidebar drag). */
  dragOver: { kind: PlannerItemKind; slot: number } | null;
  highlighted: string | null;
  handlers: PlannerHandlers;
  onPressItem(event: ReactPointerEvent, request: DragStartRequest): void;
}

function TaskItem({ task, index, props }: { task: ResolvedPlannerTask; index: number; props: PlannerDayProps }) {
  const [editing, setEditing] = useState<string | null>(null);
  const source = { scope: props.scope, day: props.day, index };
  const save = (text: string) => {
    setEditing(null);
    if (text.trim() !== "" && text !== task.content) props.handlers.onEditTask(task.taskId, task.filePath, text);
  };
  return (
    <li
      className={`planner-item planner-item--task${props.highlighted === `task:${task.taskId}` ? " planner-item--dropped" : ""}`}
      data-planner-item="task"
      data-raw-index={index}
      data-task-id={task.taskId}
      onPointerDown={(event) =>
        editing === null &&
        props.onPressItem(event, { kind: "task", key: task.taskId, filePath: task.filePath, label: task.content.slice(0, 30), source })
      }
      onClick={() => props.handlers.onSelectFile(task.filePath)}
    >
      <input
        type="checkbox"
        aria-label="Toggle complete"
        checked={task.completed}
        disabled={task.missing}
        onChange={() => props.handlers.onToggleTask(task.taskId, task.filePath)}
      />
      {editing !== null ? (
        <textarea
          className="planner-task-edit"
          autoFocus
          value={editing}
          onChange={(event) => setEditing(event.target.value)}
          onBlur={() => save(editing)}
          onKeyDown={(event) => {
            if (event.key === "Enter" && !event.shiftKey) {
              event.preventDefault();
              save(editing);
            } else if (event.key === "Escape") {
              event.stopPropagation();
              setEditing(null);
            }
          }}
        />
      ) : (
        <span className="planner-task-text" title="Double-click to edit" onDoubleClick={() => !task.missing && setEditing(task.content)}>
          {task.missing
            ? "(deleted)"
            : linkifyText(task.content)}
        </span>
      )}
      <button type="button" className="planner-item-remove" aria-label="Remove task from planner" title="Remove task from planner" onClick={(event) => {
        event.stopPropagation();
        props.handlers.onRemoveTask(task.taskId, task.filePath, source);
      }}>
        ×
      </button>
    </li>
  );
}

/**
 * A planned Project or Folder, as the sidebar's Today list draws one: a header
 * that expands it (open at first) and opens it on double-click, and its files.
 */
function CollectionItem({ item, props }: { item: ResolvedCollection; props: PlannerDayProps }) {
  const [open, setOpen] = useState(true);
  const index = (props.entry.collections ?? []).findIndex((c) => c.id === item.id);
  const source = { scope: props.scope, day: props.day, index };
  const files = item.files.filter(props.isVisible);
  const ownFiles = new Set(props.entry.filePaths);
  return (
    <li
      className="planner-item planner-item--collection"
      data-planner-item="collection"
      data-collection-id={item.id}
      onContextMenu={(event) => {
        event.preventDefault();
        props.handlers.onCollectionContextMenu({ x: event.clientX, y: event.clientY }, item.kind, item.targetId, source);
      }}
    >
      <div className="planner-collection-body">
        <button
          type="button"
          className={`planner-collection-name${item.connected ? "" : " planner-collection-name--unavailable"}`}
          data-planner-press
          aria-expanded={open}
          title={item.connected ? item.name : `${item.name} (disconnected)`}
          onClick={() => setOpen(!open)}
          onDoubleClick={() => props.handlers.onOpenCollection(item.kind, item.targetId)}
        >
          <span aria-hidden="true">{item.kind === "project" ? "◆" : "▣"}</span> {item.name}
        </button>
        {open && (
          <ul className="planner-collection-files">
            {files.length === 0 && <li className="planner-collection-empty">{item.kind === "project" ? "No files in this project" : "No files in this folder"}</li>}
            {files.slice(0, COLLECTION_FILE_LIMIT).map((path) => (
              <li key={path} data-collection-file={path} onClick={() => props.handlers.onSelectFile(path)} onDoubleClick={() => props.handlers.onOpenFile(path)}>
                {fileLabel(path)}
                {ownFiles.has(path) && <span className="planner-collection-also" title="Also planned on this day on its own"> •</span>}
              </li>
            ))}
            {files.length > COLLECTION_FILE_LIMIT && <li className="planner-collection-more">{`${files.length - COLLECTION_FILE_LIMIT} more`}</li>}
          </ul>
        )}
      </div>
      {index >= 0 && (
        <button
          type="button"
          className="planner-item-remove"
          aria-label={`Remove ${item.name} from Planner`}
          title={`Remove ${item.name} from Planner`}
          onClick={() => props.handlers.onRemoveCollection(item.id, source)}
        >
          ×
        </button>
      )}
    </li>
  );
}

function BoardItem({ item, index, props }: { item: ResolvedBoardColumn; index: number; props: PlannerDayProps }) {
  const [menu, setMenu] = useState(false);
  const menuRoot = useRef<HTMLLIElement>(null);
  useDismiss([menuRoot], () => setMenu(false), menu);
  const source = { scope: props.scope, day: props.day, index };
  const next = item.nextItem;
  return (
    <li ref={menuRoot} className="planner-item planner-item--board" data-planner-item="column" data-raw-index={index}>
      <div
        className="planner-board-item-body"
        data-planner-press
        onClick={() => (next ? props.handlers.onSelectFile(next.filePath) : props.handlers.onOpenBoard(item.boardId))}
        onDoubleClick={() => next && props.handlers.onOpenFile(next.filePath)}
      >
        <span className="planner-board-item-title">{`${item.boardName} / ${item.columnName}`}</span>
        <span className="planner-board-item-next">{next ? (next.taskId ? next.content : fileLabel(next.filePath)) : "No active to-dos"}</span>
        <span className="planner-board-item-count">{item.remainingCount}</span>
      </div>
      {next && (
        <button
          type="button"
          aria-label={next.taskId ? "Toggle complete" : "Mark done"}
          onClick={() => (next.taskId ? props.handlers.onToggleBoardColumnTask(next.taskId, next.filePath) : props.handlers.onToggleBoardColumnTodo(next.filePath))}
        >
          ✓
        </button>
      )}
      <button type="button" aria-label="Board column options" aria-expanded={menu} onClick={() => setMenu(!menu)}>
        …
      </button>
      {menu && (
        <div role="menu" className="planner-menu">
          <button type="button" role="menuitem" onClick={() => { setMenu(false); props.handlers.onOpenBoard(item.boardId); }}>Open Board</button>
          <div className="planner-menu-label">Move to Day</div>
          {(["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"] as const).map((day) => (
            <button key={day} type="button" role="menuitem" disabled={day === props.day} onClick={() => {
              setMenu(false);
              props.handlers.onMoveBoardColumn(item.id, source, { scope: props.scope, day, index: 999 });
            }}>
              {day}
            </button>
          ))}
          <button type="button" role="menuitem" onClick={() => { setMenu(false); props.handlers.onRemoveBoardColumn(item.id, source); }}>Remove from Planner</button>
        </div>
      )}
    </li>
  );
}

function InlineEvent({ events }: { events: DayEvents }) {
  const [title, setTitle] = useState("");
  return (
    <input
      className="planner-inline-event"
      autoFocus
      placeholder="Event title..."
      value={title}
      onChange={(event) => setTitle(event.target.value)}
      onBlur={events.onInlineCancel}
      onKeyDown={(event) => {
        if (event.key === "Enter" && title.trim() !== "") {
          event.preventDefault();
          events.onInlineCreate(title.trim());
        } else if (event.key === "Escape") {
          event.stopPropagation();
          events.onInlineCancel();
        }
      }}
    />
  );
}

export function PlannerDay(props: PlannerDayProps) {
  const { entry, day, iso, part } = props;
  const files = indexVisiblePlannerEntries(entry.filePaths, props.isVisible);
  const tasks = indexVisiblePlannerEntries(props.tasks, (task) => props.isVisible(task.filePath));
  const events = props.events ? (part === "top" ? props.events.list.filter((event) => event.isAllDay) : props.events.list) : [];
  const indicator = (kind: PlannerItemKind, slot: number) =>
    props.dragOver?.kind === kind && props.dragOver.slot === slot ? <li className="planner-drop-indicator" aria-hidden="true" /> : null;
  const empty = files.length === 0 && props.collections.length === 0 && props.boardColumns.length === 0 && tasks.length === 0 && events.length === 0;
  const sections: Record<Section, ReactNode> = {
    files: props.filesAsCount ? (
      files.length > 0 && (
        <button key="files" type="button" className="planner-file-count" onClick={() => props.handlers.onSelectFile(files[0]!.entry)}>
          {`${files.length} file${files.length >= 2 ? "s" : ""}`}
        </button>
      )
    ) : (
      <ul key="files" className="planner-list planner-list--files" data-planner-list="file" data-full-length={entry.filePaths.length}>
        {files.map(({ entry: path, index }, slot) => (
          <FileRow key={`${path}:${index}`} path={path} index={index} slot={slot} props={props} indicator={indicator("file", slot)} />
        ))}
        {indicator("file", files.length)}
      </ul>
    ),
    collections: props.collections.length > 0 && (
      <ul key="collections" className="planner-list planner-list--collections">
        {props.collections.map((item) => (
          <CollectionItem key={item.id} item={item} props={props} />
        ))}
      </ul>
    ),
    columns: (
      <ul key="columns" className="planner-list planner-list--columns" data-planner-list="column" data-full-length={entry.boardColumns.length}>
        {props.boardColumns.map((item, index) => (
          <BoardItem key={item.id} item={item} index={index} props={props} />
        ))}
      </ul>
    ),
    events: props.events && (
      <ul key="events" className="planner-list planner-list--events">
        {props.events.inlineCreate && <InlineEvent events={props.events} />}
        {events.map((event) => (
          <EventItem key={`${event.calendarId}:${event.id}`} event={event} iso={iso} todayIso={props.events!.todayIso} calendar={props.events!.calendar} />
        ))}
      </ul>
    ),
    tasks: (
      <ul key="tasks" className="planner-list planner-list--tasks" data-planner-list="task" data-full-length={props.tasks.length}>
        {tasks.map(({ entry: task, index }, slot) => (
          <FragmentWith key={`${task.taskId}:${index}`} before={indicator("task", slot)}>
            <TaskItem task={task} index={index} props={props} />
          </FragmentWith>
        ))}
        {indicator("task", tasks.length)}
      </ul>
    ),
  };
  return (
    <section
      className={`planner-day planner-day--${part}${props.narrow ? " planner-day--narrow" : ""}${props.isToday ? " planner-day--today" : ""}${props.dragOver ? " planner-day--drag-over" : ""}${props.selected ? " planner-day--selected" : ""}`}
      data-planner-day={day}
      data-first-row={props.firstRow ? "" : undefined}
      data-planner-week={props.week}
      data-iso={iso}
      aria-label={part === "bottom" ? undefined : day}
    >
      {part !== "bottom" && (
        <header
          className="planner-day-header"
          onContextMenu={(event) => {
            if (!props.onHeaderMenu) return;
            event.preventDefault();
            props.onHeaderMenu({ x: event.clientX, y: event.clientY });
          }}
        >
          {props.navigation?.before}
          <span className="planner-day-name" title={day}>{props.narrow ? TWO_LETTER[day] : day}</span>
          {props.showDayNumbers && <span className="planner-day-number">{Number(iso.slice(8))}</span>}
          {props.navigation?.after}
        </header>
      )}
      {daySections(part, props.filesAtBottom, props.collectionsAtBottom).map((section) => sections[section])}
      {part === "all" && empty && !props.events?.inlineCreate && <p className="planner-day-empty">No files</p>}
    </section>
  );
}

/** A folder colour tints the item (alpha 20) unless it is the active file; a repeating file's border takes the colour, grey without one. */
export function fileTint(color: string, active: boolean, repeating: boolean): CSSProperties | undefined {
  const style: CSSProperties = {};
  if (color !== "" && !active) style.background = `${color}20`;
  if (repeating) style.borderLeft = `3px solid ${color !== "" ? color : "#8e8e8e"}`;
  return Object.keys(style).length > 0 ? style : undefined;
}

function FragmentWith({ before, children }: { before: ReactNode; children: ReactNode }) {
  return (
    <>
      {before}
      {children}
    </>
  );
}

function FileRow({ path, index, slot: _slot, props, indicator }: { path: string; index: number; slot: number; props: PlannerDayProps; indicator: ReactNode }) {
  const source = { scope: props.scope, day: props.day, index };
  const active = props.activeFile === path;
  const repeating = props.repeatingHere.has(path);
  const color = props.colors.show ? props.colors.of(path) : "";
  return (
    <>
      {indicator}
      <li
        className={`planner-item planner-item--file${active ? " planner-item--active" : ""}${repeating ? " planner-item--repeating" : ""}${props.highlighted === `file:${path}` ? " planner-item--dropped" : ""}`}
        style={fileTint(color, active, repeating)}
        data-planner-item="file"
        data-raw-index={index}
        data-file-path={path}
        onPointerDown={(event) => props.onPressItem(event, { kind: "file", key: path, filePath: path, label: fileLabel(path), source })}
        onClick={() => props.handlers.onSelectFile(path)}
        onDoubleClick={() => props.handlers.onOpenFile(path)}
        onContextMenu={(event) => {
          event.preventDefault();
          props.handlers.onFileContextMenu({ x: event.clientX, y: event.clientY }, path, source);
        }}
      >
        {props.colors.icons && <FileText className="planner-file-icon" size={13} aria-hidden="true" />}
        <span className="planner-file-name">{fileLabel(path)}</span>
        <button type="button" className="planner-item-remove" aria-label="Remove from planner" title="Remove from planner" onClick={(event) => {
          event.stopPropagation();
          props.handlers.onRemoveFile(path, source);
        }}>
          ×
        </button>
      </li>
    </>
  );
}
