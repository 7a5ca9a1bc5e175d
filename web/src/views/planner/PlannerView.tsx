// The planner: a week (or two) of day columns with what is planned on each
// and the user's calendar events, moved between days (and times) by
// dragging, and the strip of modules. It holds no planner data: every change
// goes to the host's handlers.
import { useEffect, useLayoutEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import type { PlannerPosition } from "../../model/planner";
import { addDays } from "../../model/dates";
import { writableCalendars, type CalendarEvent } from "../../stores/calendar";
import { startPointerDrag } from "../../ui";
import { PlannerDay, type DayPart, type DragStartRequest } from "./PlannerDay";
import { EditorWindow, useEditorWindow } from "./EditorWindow";
import { narrowColumns, plannerWeekStartIso, shownDays } from "./plannerDays";
import { eventDropTargetAt, plannerDropTargetAt, type PlannerDropTarget, type PlannerItemKind } from "./plannerDrag";
import type { DayCalendar } from "./EventItem";
import { EventPopover } from "./EventPopover";
import { HourGridDay, type HourGridShape } from "./HourGridDay";
import { clockText, editedTimes, formOf, hourLabel, hourRange, movedTimes, newEventTimes, rowHeight, type EventForm } from "./eventTimes";
import { PlannerSettingsMenu } from "./PlannerSettingsMenu";
import { ModuleStrip } from "./ModuleStrip";
import { DropPrompt } from "./DropPrompt";
import type { PlannerViewProps, ThreeDayColumn } from "./plannerTypes";
import { markSelectedItem, plannerDayItems } from "./plannerSelection";
import "./planner.css";

export const DRAG_THRESHOLD_PX = 6;
export const DROP_HIGHLIGHT_MS = 400;
export const NOTICE_MS = 2_000;
export const SYNC_FAILED = "Sync unsuccessful";

const shortDate = (iso: string) => new Date(`${iso}T12:00:00Z`).toLocaleDateString("en-US", { month: "short", day: "numeric", timeZone: "UTC" });

/** A day column drawn: its weekday, date and the shown week it belongs to. */
type DayColumn = ThreeDayColumn;

/** What the editor window shows: the active file's editor, else the hint to pick one. */
const SELECT_FILE_HINT = "Select a file to edit it here.";

interface DragOver {
  kind: PlannerItemKind;
  target: PlannerDropTarget;
}

interface EventEditor {
  mode: "new" | "edit";
  form: EventForm;
  point: { x: number; y: number };
  event?: CalendarEvent;
}

export function PlannerView(props: PlannerViewProps) {
  const { settings } = props;
  const rowRef = useRef<HTMLDivElement>(null);
  const rootRef = useRef<HTMLDivElement>(null);
  const [rowWidth, setRowWidth] = useState(0);
  const [dragOver, setDragOver] = useState<DragOver | null>(null);
  const [highlighted, setHighlighted] = useState<string | null>(null);
  const stopDrag = useRef<(() => void) | null>(null);
  const gridRef = useRef<HTMLDivElement>(null);
  const [gridHeight, setGridHeight] = useState(0);
  const [notice, setNotice] = useState<string | null>(null);
  const [editor, setEditor] = useState<EventEditor | null>(null);
  const [inlineDay, setInlineDay] = useState<string | null>(null);
  const threeDay = props.threeDayView;
  const editorWindow = useEditorWindow(
    threeDay,
    props.activeFile !== null && props.embeddedEditor ? props.embeddedEditor : <p className="planner-editor-window-hint">{SELECT_FILE_HINT}</p>,
  );

  useLayoutEffect(() => {
    const row = rowRef.current;
    if (!row) return;
    const measure = () => setRowWidth(row.clientWidth);
    measure();
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    observer?.observe(row);
    return () => observer?.disconnect();
  }, []);
  const hourMode = settings.calendarEnabled && settings.showHourView;
  useLayoutEffect(() => {
    const grid = gridRef.current;
    if (!grid) return;
    const measure = () => setGridHeight(grid.clientHeight);
    measure();
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    observer?.observe(grid);
    return () => observer?.disconnect();
  }, [hourMode]);
  useEffect(() => () => stopDrag.current?.(), []);
  useEffect(() => {
    if (notice === null) return;
    const timer = setTimeout(() => setNotice(null), NOTICE_MS);
    return () => clearTimeout(timer);
  }, [notice]);
  useEffect(() => {
    if (highlighted === null) return;
    const timer = setTimeout(() => setHighlighted(null), DROP_HIGHLIGHT_MS);
    return () => clearTimeout(timer);
  }, [highlighted]);

  // The keyboard selection: the day is drawn selected, its item marked and kept in view.
  const focused = props.isFocused === true;
  const selectedDay = focused ? (props.selectedDay ?? null) : null;
  const selectedItemIdx = props.selectedItemIdx ?? -1;
  useLayoutEffect(() => {
    if (rootRef.current) markSelectedItem(rootRef.current, selectedDay, selectedItemIdx);
  });
  useEffect(() => {
    const root = rootRef.current;
    if (!root || selectedDay === null) return;
    const item = selectedItemIdx < 0 ? null : plannerDayItems(root, selectedDay)[selectedItemIdx];
    (item ?? root.querySelector(`[data-first-row][data-planner-day="${selectedDay}"]`))?.scrollIntoView?.({ block: "nearest" });
  }, [selectedDay, selectedItemIdx]);

  const isVisible = props.isPlannerProjectVisible ?? (() => true);
  const weeks = threeDay ? props.weeks : props.weeks.slice(0, settings.twoWeekView ? 2 : 1);

  const drop = (request: DragStartRequest, target: PlannerDropTarget, copy: boolean) => {
    const week = weeks[target.week];
    if (!week) return;
    const to: PlannerPosition = { scope: week.scope, day: target.day, index: target.index };
    if (request.kind === "file") {
      (copy ? props.onCopyFile : props.onMoveFile)(request.filePath, request.source, to);
      setHighlighted(`file:${request.filePath}`);
    } else if (request.kind === "task") {
      (copy ? props.onCopyTask : props.onMoveTask)(request.key, request.filePath, request.source, to);
      setHighlighted(`task:${request.key}`);
    } else {
      props.onMoveBoardColumn(request.key, request.source, to);
    }
  };

  const onPressItem = (event: ReactPointerEvent, request: DragStartRequest) => {
    if (event.button !== 0 || (event.target as Element).closest("button, input, textarea, a")) return;
    stopDrag.current?.();
    stopDrag.current = startPointerDrag(event, {
      threshold: DRAG_THRESHOLD_PX,
      label: request.label,
      canCopy: request.kind !== "column",
      onMove: (point) => {
        const target = plannerDropTargetAt(point.x, point.y, request.kind);
        setDragOver(target ? { kind: request.kind, target } : null);
      },
      onDrop: (point) => {
        const target = plannerDropTargetAt(point.x, point.y, request.kind);
        if (target) drop(request, target, point.copy && request.kind !== "column");
      },
      onEnd: () => {
        stopDrag.current = null;
        setDragOver(null);
      },
    });
  };

  const zone = props.calendarTimezone;
  const writable = writableCalendars(props.calendars, settings.selectedCalendarIds);
  const failed = () => setNotice(SYNC_FAILED);
  const createEvent = (form: EventForm, calendarId: string) => {
    setEditor(null);
    setInlineDay(null);
    // A missing calendar is a failed action like any other.
    if (!calendarId) return failed();
    props.onCreateEvent({ ...newEventTimes(form, zone), calendarId }).catch(failed);
  };
  const startCreate = (iso: string, point: { x: number; y: number }) => {
    if (settings.eventCreateMode === "inline" && !hourMode) setInlineDay(iso);
    else setEditor({ mode: "new", point, form: { title: "", date: iso, allDay: true, start: "09:00", end: "10:00" } });
  };
  const createRange = (iso: string, start: number, end: number, point: { x: number; y: number }) =>
    setEditor({ mode: "new", point, form: { title: "", date: iso, allDay: false, start: clockText(start), end: clockText(Math.min(end, 24 * 60 - 1)) } });
  const pressEvent = (pointer: ReactPointerEvent, event: CalendarEvent, fromIso: string) => {
    if (pointer.button !== 0) return;
    stopDrag.current?.();
    const targetOf = (x: number, y: number) => eventDropTargetAt(x, y);
    stopDrag.current = startPointerDrag(pointer, {
      threshold: DRAG_THRESHOLD_PX,
      label: event.title.slice(0, 30),
      onMove: (point) => {
        const target = targetOf(point.x, point.y);
        setDragOver(target ? { kind: "event", target: { week: target.week, day: target.day, index: 0, slot: -1 } } : null);
      },
      onDrop: (point) => {
        const target = targetOf(point.x, point.y);
        const times = target && movedTimes(event, fromIso, target.iso, target.minute, zone);
        if (!times) return;
        setHighlighted(`event:${event.id}`);
        props.onUpdateEvent(event.id, times).catch(failed);
      },
      onEnd: () => {
        stopDrag.current = null;
        setDragOver(null);
      },
    });
  };
  const dayCalendar: DayCalendar = {
    zone,
    now: props.nowMs,
    dimPast: settings.dimPastEvents,
    highlighted,
    editEvent: (event) => setEditor({ mode: "edit", event, form: formOf(event, zone), point: { x: window.innerWidth / 2 - 130, y: 120 } }),
    deleteEvent: (event) => void props.onDeleteEvent(event.id).catch(failed),
    pressEvent,
  };
  const allEvents = Object.values(props.calendarEventsByDate).flat();
  const hours = hourRange({ autoFit: settings.plannerHourAutoFit, start: settings.plannerHourStart, end: settings.plannerHourEnd, events: allEvents, zone });
  const gridShape: HourGridShape = { ...hours, row: rowHeight(gridHeight, hours.last - hours.first) };

  const primaryStart = plannerWeekStartIso({ scope: weeks[0]?.scope ?? null, todayIsoDate: props.todayIsoDate, firstDay: settings.firstDay, weekOffset: props.weekOffset });
  const weekColumns = (index: number): DayColumn[] => {
    const week = weeks[index]!;
    const start = index === 0 ? primaryStart : plannerWeekStartIso({ scope: week.scope, todayIsoDate: props.todayIsoDate, firstDay: settings.firstDay, weekOffset: props.weekOffset + 1 });
    return shownDays(start, settings.firstDay, settings.hiddenPlannerDays, new Set(week.assignments.map((d) => d.day))).map((shown) => ({ ...shown, week: index }));
  };
  // The three-day view shows its own columns, each in the shown week it belongs to; otherwise a block per week.
  const blocks: DayColumn[][] = threeDay
    ? [props.threeDayColumns.filter((column) => props.weeks[column.week] !== undefined)]
    : weeks.map((_, index) => weekColumns(index));
  const narrow = narrowColumns(rowWidth, blocks[0]?.length ?? 7, hourMode);
  const repeatingOn = (day: string) => new Set(props.repeatingPlannerFiles.filter((r) => r.day === day).map((r) => r.filePath));
  const navigation = threeDay
    ? { previous: "Previous 3 days", next: "Next 3 days", step: (delta: number) => props.onDayOffsetChange(props.dayOffset + 3 * delta) }
    : { previous: "Previous week", next: "Next week", step: (delta: number) => props.onWeekOffsetChange(props.weekOffset + delta) };
  const arrow = (delta: -1 | 1) => (
    <button type="button" className="planner-nav" aria-label={delta < 0 ? navigation.previous : navigation.next} title={delta < 0 ? navigation.previous : navigation.next} onClick={() => navigation.step(delta)}>
      {delta < 0 ? "‹" : "›"}
    </button>
  );

  const renderBlock = (columns: DayColumn[], blockIndex: number) => {
    const last = columns.length - 1;
    const dayProps = ({ day, iso, week: index }: DayColumn, place: number, part: DayPart) => {
      const week = props.weeks[index]!;
      return {
        key: `${part}:${iso}`,
        part,
        filesAtBottom: settings.filesAtBottom,
        collectionsAtBottom: settings.collectionsAtBottom,
        events: settings.calendarEnabled
          ? {
              list: props.calendarEventsByDate[iso] ?? [],
              calendar: dayCalendar,
              todayIso: props.todayIsoDate,
              inlineCreate: inlineDay === iso,
              onInlineCreate: (title: string) => createEvent({ title, date: iso, allDay: true, start: "09:00", end: "10:00" }, writable[0]?.id ?? ""),
              onInlineCancel: () => setInlineDay(null),
            }
          : null,
        filesAsCount: hourMode && blockIndex > 0,
        onHeaderMenu: (point: { x: number; y: number }) =>
          props.onDayHeaderContextMenu(point, day, week.scope, settings.calendarEnabled ? () => startCreate(iso, point) : null),
        navigation: settings.calendarMode && blockIndex === 0 ? { before: place === 0 ? arrow(-1) : null, after: place === last ? arrow(1) : null } : null,
        week: index,
        scope: week.scope,
        day,
        iso,
        entry: week.assignments.find((d) => d.day === day)!,
        tasks: week.tasks[day] ?? [],
        boardColumns: week.boardColumns[day] ?? [],
        collections: week.collections[day] ?? [],
        isToday: threeDay ? iso === props.todayIsoDate : index === 0 && day === props.todayDay && props.weekOffset === 0,
        narrow,
        showDayNumbers: settings.showDayNumbers,
        activeFile: props.activeFile,
        isVisible,
        repeatingHere: repeatingOn(day),
        colors: { show: props.showColors, icons: props.showIcons, of: props.folderColorOf },
        dragOver:
          dragOver && dragOver.target.week === index && dragOver.target.day === day
            ? { kind: dragOver.kind, slot: dragOver.target.slot }
            : props.dragOverDay?.week === index && props.dragOverDay.day === day
              ? { kind: "file" as const, slot: -1 }
              : null,
        highlighted,
        firstRow: blockIndex === 0,
        selected: focused && blockIndex === 0 && props.selectedDay === day,
        handlers: props,
        onPressItem,
      };
    };
    if (!hourMode) {
      return (
        <div className="planner-week" key={blockIndex} data-week-index={blockIndex}>
          {columns.map((column, place) => {
            const { key, ...rest } = dayProps(column, place, "all");
            return <PlannerDay key={key} {...rest} />;
          })}
        </div>
      );
    }
    const template = { gridTemplateColumns: `42px repeat(${columns.length}, minmax(0, 1fr))` };
    return (
      <div className="planner-week planner-week--hours" key={blockIndex} data-week-index={blockIndex}>
        <div className="planner-hour-row" style={template}>
          <span />
          {columns.map((column, place) => {
            const { key, ...rest } = dayProps(column, place, "top");
            return <PlannerDay key={key} {...rest} />;
          })}
        </div>
        <div className="planner-hour-scroll" ref={blockIndex === 0 ? gridRef : undefined}>
          <div className="planner-hour-row" style={template}>
            <div className="planner-hour-gutter" style={{ height: (gridShape.last - gridShape.first) * gridShape.row }}>
              {Array.from({ length: gridShape.last - gridShape.first }, (_, i) => (
                <span key={i} className="planner-hour-label" style={{ top: i * gridShape.row }}>
                  {hourLabel(gridShape.first + i)}
                </span>
              ))}
            </div>
            {columns.map(({ day, iso, week }) => (
              <HourGridDay
                key={iso}
                week={week}
                day={day}
                iso={iso}
                todayIso={props.todayIsoDate}
                isToday={iso === props.todayIsoDate}
                events={props.calendarEventsByDate[iso] ?? []}
                grid={gridShape}
                calendar={dayCalendar}
                dragOver={dragOver?.kind === "event" && dragOver.target.week === week && dragOver.target.day === day}
                firstRow={blockIndex === 0}
                onCreateRange={createRange}
              />
            ))}
          </div>
        </div>
        <div className="planner-hour-row" style={template}>
          <span />
          {columns.map((column, place) => {
            const { key, ...rest } = dayProps(column, place, "bottom");
            return <PlannerDay key={key} {...rest} />;
          })}
        </div>
      </div>
    );
  };

  const shownDates = blocks[0] ?? [];
  const weekLabel = threeDay
    ? shownDates.length > 0 ? `${shortDate(shownDates[0]!.iso)} – ${shortDate(shownDates[shownDates.length - 1]!.iso)}` : ""
    : `${shortDate(primaryStart)} – ${shortDate(addDays(primaryStart, 6))}`;
  const strip = (
    <ModuleStrip
      modules={props.plannerModules}
      open={props.showTracker}
      onOpenChange={props.onShowTrackerChange}
      onModulesChange={props.onModulesChange}
      tracker={props.trackerData}
      actions={props.trackerActions}
      firstDay={settings.firstDay}
      onFirstDayChange={(day) => props.onSettingChange("firstDay", day)}
      calendarEnabled={settings.calendarEnabled}
      calendar={{
        connected: props.calendarAuthStatus === "authorized" || props.calendarAuthStatus === "fullAccess",
        eventsByDate: props.calendarEventsByDate,
        calendars: props.calendars,
        todayIso: props.todayIsoDate,
        weekStart: plannerWeekStartIso({ scope: null, todayIsoDate: props.todayIsoDate, firstDay: settings.firstDay, weekOffset: 0 }),
        firstDay: settings.firstDay,
        zone,
      }}
      notepadTargets={{
        activeFile: props.activeFile,
        taskSections: props.activeTaskSections,
        onSaveToTask: props.onNotepadToTask,
        onSaveToNote: props.onNotepadToNote,
        onSaveToEditor: props.onNotepadToEditor,
      }}
      notepadEditor={props.notepadEditor}
      trays={{ inbox: props.inboxFiles, snoozed: props.snoozedInboxFiles, backlog: props.backlogFiles, now: props.nowMs, onCreate: props.onCreateTrayFile }}
      onOpenFile={props.onOpenFile}
    />
  );
  return (
    <div ref={rootRef} className={`planner-view${settings.plannerAtBottom ? " planner-view--modules-top" : ""}${focused ? " planner-view--focused" : ""}`}>
      <div className="planner-toolbar">
        <span className="planner-week-label">{settings.calendarMode ? weekLabel : "Planner"}</span>
        {props.onThreeDayViewChange && (
          <button
            type="button"
            className="planner-three-day-toggle"
            aria-pressed={threeDay}
            aria-label={threeDay ? "Back to week view" : "Three-day view with editor"}
            title={threeDay ? "Back to week view" : "Three-day view with editor"}
            onClick={() => props.onThreeDayViewChange!(!threeDay)}
          >
            {threeDay ? "▦" : "▥"}
          </button>
        )}
        <PlannerSettingsMenu
          values={settings}
          calendarAuthorized={props.calendarAuthStatus === "authorized" || props.calendarAuthStatus === "fullAccess"}
          calendars={props.calendars}
          onChange={props.onSettingChange}
          onRequestCalendarAccess={props.onRequestCalendarAccess}
          onSyncCalendar={() => void props.onSyncCalendar().then((ok) => setNotice(ok ? "Calendar synced" : SYNC_FAILED), failed)}
        />
      </div>
      {settings.plannerAtBottom && strip}
      <div className="planner-body">
        {editorWindow.shown && (
          <EditorWindow
            closing={!threeDay}
            canvasMode={props.editorCanvasMode}
            onCanvasModeChange={props.onEditorCanvasModeChange}
            onClosed={editorWindow.closed}
          >
            {editorWindow.content}
          </EditorWindow>
        )}
        <div className="planner-days" ref={rowRef}>
          {blocks.map((columns, index) => (
            <div key={index} className="planner-week-block">
              {index > 0 && <hr className="planner-week-separator" />}
              {renderBlock(columns, index)}
            </div>
          ))}
        </div>
      </div>
      {!settings.plannerAtBottom && strip}
      {props.dropPrompt && <DropPrompt prompt={props.dropPrompt} handlers={props} />}
      {editor && (
        <EventPopover
          mode={editor.mode}
          initial={editor.form}
          point={editor.point}
          writable={writable}
          onClose={() => setEditor(null)}
          onSubmit={(form, calendarId) => {
            if (editor.mode === "new") return createEvent(form, calendarId);
            setEditor(null);
            props.onUpdateEvent(editor.event!.id, editedTimes(editor.event!, form, zone)).catch(failed);
          }}
        />
      )}
      {notice && (
        <div className="planner-notice" role="status" onClick={() => setNotice(null)}>
          {notice}
        </div>
      )}
    </div>
  );
}

