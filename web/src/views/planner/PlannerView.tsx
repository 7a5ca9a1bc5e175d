// The planner: a week (or two) of day columns with what is planned on each,
// moved between days by dragging, and the strip of modules. It holds no
// planner data: every change goes to the host's handlers.
import { useEffect, useLayoutEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import type { PlannerPosition } from "../../model/planner";
import { addDays } from "../../model/dates";
import { startPointerDrag } from "../../ui";
import { PlannerDay, type DragStartRequest } from "./PlannerDay";
import { narrowColumns, plannerWeekStartIso, shownDays } from "./plannerDays";
import { plannerDropTargetAt, type PlannerDropTarget, type PlannerItemKind } from "./plannerDrag";
import { PlannerSettingsMenu } from "./PlannerSettingsMenu";
import { ModuleStrip } from "./ModuleStrip";
import { DropPrompt } from "./DropPrompt";
import type { PlannerViewProps } from "./plannerTypes";
import "./planner.css";

export const DRAG_THRESHOLD_PX = 6;
export const DROP_HIGHLIGHT_MS = 400;

const shortDate = (iso: string) => new Date(`${iso}T12:00:00Z`).toLocaleDateString("en-US", { month: "short", day: "numeric", timeZone: "UTC" });

interface DragOver {
  kind: PlannerItemKind;
  target: PlannerDropTarget;
}

export function PlannerView(props: PlannerViewProps) {
  const { settings } = props;
  const rowRef = useRef<HTMLDivElement>(null);
  const [rowWidth, setRowWidth] = useState(0);
  const [dragOver, setDragOver] = useState<DragOver | null>(null);
  const [highlighted, setHighlighted] = useState<string | null>(null);
  const stopDrag = useRef<(() => void) | null>(null);

  useLayoutEffect(() => {
    const row = rowRef.current;
    if (!row) return;
    const measure = () => setRowWidth(row.clientWidth);
    measure();
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    observer?.observe(row);
    return () => observer?.disconnect();
  }, []);
  useEffect(() => () => stopDrag.current?.(), []);
  useEffect(() => {
    if (highlighted === null) return;
    const timer = setTimeout(() => setHighlighted(null), DROP_HIGHLIGHT_MS);
    return () => clearTimeout(timer);
  }, [highlighted]);

  const isVisible = props.isPlannerProjectVisible ?? (() => true);
  const weeks = props.weeks.slice(0, settings.twoWeekView ? 2 : 1);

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

  const primaryStart = plannerWeekStartIso({ scope: weeks[0]?.scope ?? null, todayIsoDate: props.todayIsoDate, firstDay: settings.firstDay, weekOffset: props.weekOffset });
  const columnsOf = (index: number) => {
    const week = weeks[index]!;
    const start = index === 0 ? primaryStart : plannerWeekStartIso({ scope: week.scope, todayIsoDate: props.todayIsoDate, firstDay: settings.firstDay, weekOffset: props.weekOffset + 1 });
    return { week, start, days: shownDays(start, settings.firstDay, settings.hiddenPlannerDays, new Set(week.assignments.map((d) => d.day))) };
  };
  const first = weeks.length > 0 ? columnsOf(0) : null;
  const narrow = narrowColumns(rowWidth, first?.days.length ?? 7, false);
  const repeatingOn = (day: string) => new Set(props.repeatingPlannerFiles.filter((r) => r.day === day).map((r) => r.filePath));

  const renderWeek = (index: number) => {
    const { week, days } = columnsOf(index);
    return (
      <div className="planner-week" key={index} data-week-index={index}>
        {days.map(({ day, iso }) => (
          <PlannerDay
            key={day}
            week={index}
            scope={week.scope}
            day={day}
            iso={iso}
            entry={week.assignments.find((d) => d.day === day)!}
            tasks={week.tasks[day] ?? []}
            boardColumns={week.boardColumns[day] ?? []}
            collections={week.collections[day] ?? []}
            isToday={index === 0 && day === props.todayDay && props.weekOffset === 0}
            narrow={narrow}
            showDayNumbers={settings.showDayNumbers}
            activeFile={props.activeFile}
            isVisible={isVisible}
            repeatingHere={repeatingOn(day)}
            dragOver={dragOver && dragOver.target.week === index && dragOver.target.day === day ? { kind: dragOver.kind, slot: dragOver.target.slot } : null}
            highlighted={highlighted}
            handlers={props}
            onPressItem={onPressItem}
          />
        ))}
      </div>
    );
  };

  const weekLabel = first ? `${shortDate(first.start)} – ${shortDate(addDays(first.start, 6))}` : "";
  const strip = (
    <ModuleStrip
      modules={props.plannerModules}
      open={props.showTracker}
      onOpenChange={props.onShowTrackerChange}
      onModulesChange={props.onModulesChange}
      tracker={props.trackerData}
      actions={props.trackerActions}
      firstDay={settings.firstDay}
      calendarEnabled={settings.calendarEnabled}
      calendarConnected={props.calendarAuthStatus === "authorized" || props.calendarAuthStatus === "fullAccess"}
      inboxFiles={props.inboxFiles}
      backlogFiles={props.backlogFiles}
      onOpenFile={props.onOpenFile}
    />
  );
  return (
    <div className={`planner-view${settings.plannerAtBottom ? " planner-view--modules-top" : ""}`}>
      <div className="planner-toolbar">
        {settings.calendarMode && (
          <button type="button" aria-label="Previous week" title="Previous week" onClick={() => props.onWeekOffsetChange(props.weekOffset - 1)}>
            ‹
          </button>
        )}
        <span className="planner-week-label">{settings.calendarMode ? weekLabel : "Planner"}</span>
        {settings.calendarMode && (
          <button type="button" aria-label="Next week" title="Next week" onClick={() => props.onWeekOffsetChange(props.weekOffset + 1)}>
            ›
          </button>
        )}
        <PlannerSettingsMenu
          values={settings}
          calendarAuthorized={props.calendarAuthStatus === "authorized" || props.calendarAuthStatus === "fullAccess"}
          onChange={props.onSettingChange}
          onRequestCalendarAccess={props.onRequestCalendarAccess}
        />
      </div>
      {settings.plannerAtBottom && strip}
      <div className="planner-days" ref={rowRef}>
        {weeks.map((_, index) => (
          <div key={index} className="planner-week-block">
            {index > 0 && <hr className="planner-week-separator" />}
            {renderWeek(index)}
          </div>
        ))}
      </div>
      {!settings.plannerAtBottom && strip}
      {props.dropPrompt && <DropPrompt prompt={props.dropPrompt} handlers={props} />}
    </div>
  );
}

