// The planner mode's pane: the planner view fed from the frame's saved
// planner lists, the open documents' tasks, the Tracker file and the
// user's calendar events.
import { showCollectionInSidebar } from "../showCollection";
import { useEffect, useMemo, useState } from "react";
import { systemTimeZone } from "../../model/appState";
import type { BoardRecord, DayAssignment, FileTreeNode, FolderRecord, ProjectRecord, WeekdayName } from "../../model/appState/types";
import { folderColor, trayLists } from "../../model/projectLayout";
import type { MenuActions, MenuSituation } from "../../views/contextMenus";
import { EmbeddedEditor } from "./EmbeddedEditor";
import { NotepadEditor } from "./NotepadEditor";
import { usePlannerMenu } from "./plannerMenu";
import { createTrayFile } from "./trayFiles";
import * as itemChanges from "../../views/sidePanel/itemChanges";
import { activeTaskSections, appendToActiveDocument, changeActiveItems } from "./notepadTargets";
import { columnCards, readScope, type PlannerScope, type PlannerState } from "../../model/planner";
import { useDocumentSetView } from "../../stores/activation";
import { eventsByDate, fetchRanges } from "../../stores/calendar";
import {
  defaultPlannerModules, moduleHabits, updateModuleHabits, updateModuleNotepad, moduleNotepad, withModuleNotes,
  type PlannerWeekInput, type ResolvedBoardColumn, type ResolvedCollection, type ResolvedPlannerTask, type TrackerActions,
} from "../../views/planner";
import type { PlannerModule } from "../../views/planner";
// The view module itself comes with this pane, which loads when the planner is first shown.
import { PlannerView } from "../../views/planner/PlannerView";
import { plannerWeekStartIso } from "../../views/planner";
import { disablePages, enablePages, turnPage } from "../../stores/planner/notepadPages";
import { useCell } from "../useFrameController";
import type { FrameController } from "../frameController";
import type { PlannerServices } from "./plannerServices";
import { editTask, setTodoDone, toggleTask } from "./documentEdits";
import { clearNotepad } from "./notepadClear";
import { plannerSettingValues } from "./plannerSettingValues";

type Task = { id: string; content: string; completed?: boolean; deleted?: boolean };
type Habit = { id: string; name: string; checked: Record<string, boolean> };

const strings = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : []);
// Today's date and the current time are read again on this beat, and on focus.
const CLOCK_MS = 30_000;

/** The clock the planner reads, ticking every 30 s and when the window comes back. */
function useNow(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const tick = () => setNow(Date.now());
    const timer = setInterval(tick, CLOCK_MS);
    window.addEventListener("focus", tick);
    document.addEventListener("visibilitychange", tick);
    return () => {
      clearInterval(timer);
      window.removeEventListener("focus", tick);
      document.removeEventListener("visibilitychange", tick);
    };
  }, []);
  return now;
}

export function PlannerPane({ frame, services, menuActions, menuSituation }: { frame: FrameController; services: PlannerServices; menuActions?: MenuActions; menuSituation?: (selection: string[]) => MenuSituation }) {
  const settings = useCell(frame.settings) as Record<string, unknown>;
  const view = useCell(services.view);
  const selection = useCell(services.selection);
  const keyboardZone = useCell(frame.navigation.zone).zone;
  const tracker = useCell(services.tracker.state);
  const documents = useDocumentSetView(frame.documents);
  const values = plannerSettingValues(settings);
  const { primary, secondary } = services.scopes();
  const today = services.planner.today();
  const boards = (Array.isArray(settings.boards) ? settings.boards : []) as BoardRecord[];
  const calendar = useCell(services.calendar.state);
  const nowMs = useNow();
  const zone = typeof settings.calendarTimezone === "string" && settings.calendarTimezone !== "" ? settings.calendarTimezone : systemTimeZone();
  const threeDayView = settings.plannerThreeDayView === true;
  const threeDay = services.threeDay();
  const anchor = threeDayView
    ? threeDay.columns[0]!.iso
    : plannerWeekStartIso({ scope: primary, todayIsoDate: today.iso, firstDay: values.firstDay, weekOffset: view.weekOffset });
  const currentWeekStart = plannerWeekStartIso({ scope: null, todayIsoDate: today.iso, firstDay: values.firstDay, weekOffset: 0 });
  const ranges = fetchRanges({ anchor, view: threeDayView ? "threeDays" : values.twoWeekView ? "twoWeeks" : "week", currentWeekStart, today: today.iso });
  const menu = usePlannerMenu(frame, services, menuActions, menuSituation);
  const drag = useCell(frame.treeDrag.state);
  const dragOverDay = drag.active && drag.over?.kind === "plannerDay" ? { week: drag.over.week, day: drag.over.day as WeekdayName } : null;
  const canvasMode = settings.plannerEditorCanvas === true;
  useEffect(() => {
    services.calendar.setQuery({ enabled: values.calendarEnabled, calendarIds: values.selectedCalendarIds, timezone: zone, ranges });
  });
  const calendarEventsByDate = useMemo(() => eventsByDate(calendar.events, zone), [calendar.events, zone]);

  const scopesShown: PlannerScope[] = threeDayView ? threeDay.scopes : [primary, ...(secondary ? [secondary] : [])];
  const weekOf = (scope: PlannerScope): readonly DayAssignment[] => readScope(settings as unknown as PlannerState, scope);
  const referenced = [...new Set(scopesShown.flatMap((scope) => weekOf(scope).flatMap((day) => day.plannerTasks.map((t) => t.filePath))))];
  const [loading] = useState(() => new Set<string>());
  useEffect(() => {
    const missing = referenced.filter((path) => !(path in documents.fileDataMap) && !loading.has(path));
    if (missing.length === 0) return;
    for (const path of missing) loading.add(path);
    void frame.documents.loadDocumentDataBatch(missing, { concurrency: 4 }).finally(() => missing.forEach((path) => loading.delete(path)));
  });

  const tasksOf = (path: string) => documents.fileDataMap[path]?.tasks as Task[] | undefined;
  const resolveTasks = (day: DayAssignment): ResolvedPlannerTask[] =>
    day.plannerTasks.map((ref) => {
      const tasks = tasksOf(ref.filePath);
      const task = tasks?.find((t) => t.id === ref.taskId && !t.deleted);
      return { taskId: ref.taskId, filePath: ref.filePath, content: task?.content ?? "", completed: task?.completed === true, missing: tasks !== undefined && !task };
    });
  const resolveColumns = (day: DayAssignment): ResolvedBoardColumn[] =>
    day.boardColumns.flatMap((ref) => {
      const board = boards.find((b) => b.id === ref.boardId);
      const column = board?.columns.find((c) => c.id === ref.columnId);
      if (!board || !column) return [];
      const open = columnCards(column).filter((card) => {
        const data = documents.fileDataMap[card.filePath];
        if (card.kind === "file") return data?.todoDone !== true;
        const task = (data?.tasks as Task[] | undefined)?.find((t) => t.id === card.taskId);
        return !task?.completed;
      });
      const first = open[0];
      const nextItem = first
        ? first.kind === "file"
          ? { filePath: first.filePath }
          : { filePath: first.filePath, taskId: first.taskId, content: tasksOf(first.filePath)?.find((t) => t.id === first.taskId)?.content ?? "" }
        : undefined;
      return [{ id: ref.id, boardId: board.id, boardName: board.name, columnName: column.name, remainingCount: open.length, ...(nextItem ? { nextItem } : {}) }];
    });
  const folders = (Array.isArray(settings.fileGroups) ? settings.fileGroups : []) as FolderRecord[];
  const projects = (Array.isArray(settings.projects) ? settings.projects : []) as ProjectRecord[];
  // References to Projects or Folders that are gone are not shown.
  const resolveCollections = (day: DayAssignment): ResolvedCollection[] =>
    (day.collections ?? []).flatMap((ref) => {
      if (ref.kind === "group") {
        const folder = folders.find((f) => f.id === ref.targetId);
        return folder ? [{ ...ref, name: folder.name, connected: folder.folderPath !== "", files: folder.filePaths }] : [];
      }
      const project = projects.find((p) => p.id === ref.targetId);
      if (!project) return [];
      const files = [...new Set([...folders.filter((f) => f.projectId === project.id).flatMap((f) => f.filePaths), ...(project.filePaths ?? [])])];
      return [{ ...ref, name: project.name, connected: true, files }];
    });
  const weeks: PlannerWeekInput[] = scopesShown.map((scope) => {
    const assignments = weekOf(scope);
    return {
      scope,
      assignments,
      tasks: Object.fromEntries(assignments.map((day) => [day.day, resolveTasks(day)])),
      boardColumns: Object.fromEntries(assignments.map((day) => [day.day, resolveColumns(day)])),
      collections: Object.fromEntries(assignments.map((day) => [day.day, resolveCollections(day)])),
    };
  });

  const modules = (Array.isArray(settings.plannerModules) ? settings.plannerModules : defaultPlannerModules()) as PlannerModule[];
  const setHabits = (moduleId: string, change: (habits: Habit[]) => Habit[]) =>
    services.tracker.change((data) => updateModuleHabits(data, moduleId, change(moduleHabits(data, moduleId) as Habit[])));
  const trackerActions: TrackerActions = {
    addHabit: (moduleId) => {
      const id = `habit-${Date.now()}`;
      setHabits(moduleId, (list) => [...list, { id, name: "", checked: {} }]);
      return id;
    },
    renameHabit: (moduleId, habitId, name) => setHabits(moduleId, (list) => list.map((h) => (h.id === habitId ? { ...h, name } : h))),
    removeHabit: (moduleId, habitId) => setHabits(moduleId, (list) => list.filter((h) => h.id !== habitId)),
    toggleHabitDay: (moduleId, habitId, day) =>
      setHabits(moduleId, (list) => list.map((h) => (h.id === habitId ? { ...h, checked: { ...h.checked, [day]: h.checked?.[day] !== true } } : h))),
    setNotes: (moduleId, notes) => services.tracker.change((data) => withModuleNotes(data, moduleId, notes)),
    clearNotes: (moduleId) => clearNotepad(services.tracker, frame.history, moduleId),
    turnPage: (moduleId, step) => services.tracker.change((data) => updateModuleNotepad(data, moduleId, turnPage(moduleNotepad(data, moduleId), step))),
    setPagesEnabled: (moduleId, enabled) => {
      services.tracker.change((data) => {
        const pad = moduleNotepad(data, moduleId);
        return updateModuleNotepad(data, moduleId, enabled ? enablePages(pad) : disablePages(pad));
      });
      frame.updateSettings({ plannerModules: modules.map((m) => (m.id === moduleId ? { ...m, pagesEnabled: enabled } : m)) });
    },
  };

  const open = (path: string) =>
    void frame.documents.requestDocumentActivation({ path, source: "planner" }).then((result) => result.status === "activated" && frame.setMode("editor"));
  const select = (path: string) => void frame.documents.requestDocumentActivation({ path, source: "planner" });
  const planner = services.planner;

  const library = typeof settings.homeFolder === "string" ? settings.homeFolder : "";
  const trays = trayLists(
    {
      fileTree: (Array.isArray(settings.fileTree) ? settings.fileTree : []) as FileTreeNode[],
      rootPath: library,
      groups: folders,
      projects,
      inboxLinks: strings(settings.inboxLinks),
      inboxOrder: strings(settings.inboxOrder),
      backlogOrder: strings(settings.backlogOrder),
      inboxSnoozes: (typeof settings.inboxSnoozes === "object" && settings.inboxSnoozes !== null ? settings.inboxSnoozes : {}) as Record<string, number>,
    },
    nowMs,
  );
  const colors = (typeof settings.folderColors === "object" && settings.folderColors !== null ? settings.folderColors : {}) as Record<string, string>;

  return (
    <>
    <PlannerView
      weeks={weeks}
      threeDayView={threeDayView}
      threeDayColumns={threeDay.columns}
      dayOffset={view.dayOffset}
      embeddedEditor={<EmbeddedEditor frame={frame} settings={settings} canvasMode={canvasMode} />}
      notepadEditor={(pad) => <NotepadEditor {...pad} settings={settings} />}
      editorCanvasMode={canvasMode}
      onThreeDayViewChange={(on) => frame.updateSettings({ plannerThreeDayView: on })}
      onDayOffsetChange={(dayOffset) => services.view.update((v) => ({ ...v, dayOffset }))}
      onEditorCanvasModeChange={(on) => frame.updateSettings({ plannerEditorCanvas: on })}
      dragOverDay={dragOverDay}
      folderColorOf={(path) => folderColor(path, colors)}
      showColors={settings.showColors !== false}
      showIcons={settings.showIcons !== false}
      onDayHeaderContextMenu={menu.openDay}
      onFileContextMenu={menu.openFile}
      snoozedInboxFiles={trays.snoozed}
      onCreateTrayFile={(tray, name) => createTrayFile(frame, tray, name)}
      activeTaskSections={activeTaskSections(documents.activeFile ? documents.fileDataMap[documents.activeFile] : undefined)}
      onNotepadToTask={(text, sectionId) => changeActiveItems(frame, (meta) => itemChanges.addTask(meta, text.trim(), { now: new Date() }, sectionId ?? undefined))}
      onNotepadToNote={(text) => changeActiveItems(frame, (meta) => itemChanges.addNote(meta, text.trim(), { now: new Date() }))}
      onNotepadToEditor={(text) => appendToActiveDocument(frame, text)}
      weekOffset={view.weekOffset}
      todayDay={today.day}
      todayIsoDate={today.iso}
      settings={values}
      repeatingPlannerFiles={(settings.repeatingPlannerFiles ?? []) as { filePath: string; day: string }[]}
      calendarAuthStatus={calendar.authStatus}
      calendarEventsByDate={calendarEventsByDate}
      calendars={calendar.calendars}
      calendarTimezone={zone}
      nowMs={nowMs}
      onCreateEvent={(event) => services.calendar.create(event)}
      onUpdateEvent={(id, times) => services.calendar.update(id, times)}
      onDeleteEvent={(id) => services.calendar.remove(id)}
      onSyncCalendar={() => services.calendar.sync()}
      activeFile={documents.activeFile}
      selectedDay={selection.selectedDay}
      selectedItemIdx={selection.selectedItemIdx}
      isFocused={keyboardZone === "planner"}
      dropPrompt={view.dropPrompt}
      plannerModules={modules}
      trackerData={tracker.data}
      trackerActions={trackerActions}
      showTracker={settings.showTracker === true}
      inboxFiles={trays.inbox}
      backlogFiles={trays.backlog}
      onSelectFile={select}
      onOpenFile={open}
      onMoveFile={(path, source, target) => planner.moveFile(path, source, target)}
      onCopyFile={(path, source, target) => planner.moveFile(path, source, target, true)}
      onMoveTask={(taskId, _path, source, target) => planner.moveTask(taskId, source, target)}
      onCopyTask={(taskId, _path, source, target) => planner.moveTask(taskId, source, target, true)}
      onRemoveFile={(path, source) => planner.removeFile(path, source)}
      onRemoveTask={(taskId, path, source) => planner.removeTask(taskId, path, source)}
      onToggleTask={(taskId, path) => toggleTask(frame, path, taskId)}
      onEditTask={(taskId, path, text) => editTask(frame, path, taskId, text)}
      onToggleBoardColumnTask={(taskId, path) => toggleTask(frame, path, taskId)}
      onToggleBoardColumnTodo={(path) => setTodoDone(frame, path, documents.fileDataMap[path]?.todoDone !== true)}
      onMoveBoardColumn={(refId, source, target) => planner.moveBoardColumn(refId, source, target)}
      onRemoveBoardColumn={(refId, source) => planner.removeBoardColumn(refId, source)}
      onOpenBoard={(boardId) => {
        services.boards.selectBoard(boardId);
        frame.setMode("board");
      }}
      onRemoveCollection={(refId, source) => planner.removeCollectionRef(refId, source)}
      onOpenCollection={(kind, targetId) => showCollectionInSidebar(frame, kind, targetId)}
      onCollectionContextMenu={(point, kind, targetId, source) => {
        const name = (kind === "project" ? projects : folders).find((record) => record.id === targetId)?.name;
        if (name !== undefined) menu.openCollection(point, kind, targetId, name, source.scope);
      }}
      onDropPromptChoose={(mode, until) => {
        const prompt = view.dropPrompt;
        services.view.update((v) => ({ ...v, dropPrompt: null }));
        if (prompt) planner.answerDropPrompt(prompt, mode, until);
      }}
      onDropPromptDismiss={() => services.view.update((v) => ({ ...v, dropPrompt: null }))}
      onWeekOffsetChange={(weekOffset) => services.view.update((v) => ({ ...v, weekOffset }))}
      onSettingChange={(key, value) => {
        if (key === "firstDay") planner.setFirstDay(value as string);
        else if (key === "calendarMode") {
          planner.setCalendarMode(value as boolean);
          services.view.update((v) => ({ ...v, weekOffset: 0, dayOffset: 0 }));
        } else frame.updateSettings({ [key]: value });
      }}
      onRequestCalendarAccess={() => void services.requestCalendarAccess()}
      onShowTrackerChange={(shown) => frame.updateSettings({ showTracker: shown })}
      onModulesChange={(next) => frame.updateSettings({ plannerModules: next })}
    />
    {menu.menu}
    </>
  );
}
