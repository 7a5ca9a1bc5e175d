// What the host hands the planner view, and the handlers it calls back.
import type { ReactNode, Ref } from "react";
import type { DayAssignment, WeekdayName } from "../../model/appState/types";
import type { PlannerPosition, PlannerScope, ThreeDayColumn } from "../../model/planner";
import type { CalendarEvent, CalendarInfo, EventTimes, NewCalendarEvent } from "../../stores/calendar";
import type { PlannerModule } from "./plannerModules";
import type { TrackerFile } from "./trackerData";

export interface ResolvedPlannerTask {
  taskId: string;
  filePath: string;
  content: string;
  completed: boolean;
  /** The task's source is gone: shown as "(deleted)". */
  missing?: boolean;
}

export interface ResolvedBoardColumn {
  id: string;
  boardId: string;
  boardName: string;
  columnName: string;
  remainingCount: number;
  nextItem?: { filePath: string; taskId?: string; content?: string; completed?: boolean };
}

export interface ResolvedCollection {
  id: string;
  kind: "project" | "group";
  targetId: string;
  name: string;
  /** A Folder whose folder on disk is gone reads as disconnected. */
  connected: boolean;
  files: readonly string[];
}

export interface PlannerWeekInput {
  scope: PlannerScope;
  assignments: readonly DayAssignment[];
  /** Per weekday, the day's tasks in the order of its task list. */
  tasks: Readonly<Record<string, readonly ResolvedPlannerTask[]>>;
  boardColumns: Readonly<Record<string, readonly ResolvedBoardColumn[]>>;
  collections: Readonly<Record<string, readonly ResolvedCollection[]>>;
}

export interface PlannerSettingValues {
  plannerShowAllProjects: boolean;
  showDayNumbers: boolean;
  focusMode: boolean;
  hiddenPlannerDays: readonly string[];
  plannerAtBottom: boolean;
  /** Any weekday the records hold; the menu offers Monday and Sunday. */
  firstDay: string;
  calendarMode: boolean;
  plannerDropDefault: "ask" | "repeat" | "once";
  calendarEnabled: boolean;
  twoWeekView: boolean;
  showHourView: boolean;
  plannerHourAutoFit: boolean;
  plannerHourStart: number;
  plannerHourEnd: number;
  filesAtBottom: boolean;
  collectionsAtBottom: boolean;
  dimPastEvents: boolean;
  eventCreateMode: "inline" | "quick" | "full";
  selectedCalendarIds: readonly string[];
}

export type PlannerSettingKey = keyof PlannerSettingValues;

export interface DropPromptView {
  x: number;
  y: number;
  /** The first date of the week the file was dropped in, when known. */
  weekStart: string | null;
}

export type { ThreeDayColumn } from "../../model/planner";

/** A sidebar drag resting over a day of a shown week. */
export interface DragOverDay {
  week: number;
  day: WeekdayName;
}

/** A file of the Inbox snoozed until a time (milliseconds). */
export interface SnoozedInboxFile {
  path: string;
  until: number;
}

export type PlannerTray = "Inbox" | "Backlog";

export interface TrackerActions {
  addHabit(moduleId: string): string;
  renameHabit(moduleId: string, habitId: string, name: string): void;
  removeHabit(moduleId: string, habitId: string): void;
  toggleHabitDay(moduleId: string, habitId: string, day: WeekdayName): void;
  setNotes(moduleId: string, notes: string): void;
  /** "Clear notepad": empties the notepad, undoably. */
  clearNotes(moduleId: string): void;
  turnPage(moduleId: string, step: -1 | 1): void;
  setPagesEnabled(moduleId: string, enabled: boolean): void;
}

/** What the notepad asks of the editor it is drawn in. */
export interface NotepadEditorHandle {
  /** Empty without a selection. */
  getSelectedText(): string;
  deleteSelection(): void;
}

export interface NotepadEditorProps {
  value: string;
  onChange(text: string): void;
  placeholder: string;
  ref: Ref<NotepadEditorHandle>;
}

export interface PlannerHandlers {
  onSelectFile(path: string): void;
  onOpenFile(path: string): void;
  onMoveFile(filePath: string, source: PlannerPosition, target: PlannerPosition): void;
  onCopyFile(filePath: string, source: PlannerPosition, target: PlannerPosition): void;
  onMoveTask(taskId: string, filePath: string, source: PlannerPosition, target: PlannerPosition): void;
  onCopyTask(taskId: string, filePath: string, source: PlannerPosition, target: PlannerPosition): void;
  onRemoveFile(filePath: string, source: PlannerPosition): void;
  onRemoveTask(taskId: string, filePath: string, source: PlannerPosition): void;
  onToggleTask(taskId: string, filePath: string): void;
  onEditTask(taskId: string, filePath: string, text: string): void;
  onToggleBoardColumnTask(taskId: string, filePath: string): void;
  onToggleBoardColumnTodo(filePath: string): void;
  onMoveBoardColumn(refId: string, source: PlannerPosition, target: PlannerPosition): void;
  onRemoveBoardColumn(refId: string, source: PlannerPosition): void;
  onOpenBoard(boardId: string): void;
  onRemoveCollection(refId: string, source: PlannerPosition): void;
  onOpenCollection(kind: "project" | "group", targetId: string): void;
  /** A right-click on a planned Project or Folder. */
  onCollectionContextMenu(point: { x: number; y: number }, kind: "project" | "group", targetId: string, source: PlannerPosition): void;
  onDropPromptChoose(mode: "once" | "repeat" | "repeatUntil", untilIsoDate?: string): void;
  onDropPromptDismiss(): void;
  onWeekOffsetChange(offset: number): void;
  onDayOffsetChange(offset: number): void;
  /** The three-day view is offered only when the host handles it. */
  onThreeDayViewChange?(on: boolean): void;
  onEditorCanvasModeChange(on: boolean): void;
  /** A right-click on a day's header; `createEvent` is given while events may be created there. */
  onDayHeaderContextMenu(point: { x: number; y: number }, day: WeekdayName, scope: PlannerScope, createEvent: (() => void) | null): void;
  /** A right-click on a planned file. */
  onFileContextMenu(point: { x: number; y: number }, filePath: string, source: PlannerPosition): void;
  /** The notepad's selected text saved into the active file: a task (in a section or none), a note, or the editor's text. */
  onNotepadToTask(text: string, sectionId: string | null): void;
  onNotepadToNote(text: string): void;
  onNotepadToEditor(text: string): void;
  /** The Inbox or Backlog module's new-file row; answers whether the file was created. */
  onCreateTrayFile(tray: PlannerTray, name: string): Promise<boolean>;
  onSettingChange<K extends PlannerSettingKey>(key: K, value: PlannerSettingValues[K]): void;
  onRequestCalendarAccess(): void;
  /** Calendar actions answer when done and fail with the calendar's error. */
  onCreateEvent(event: NewCalendarEvent): Promise<void>;
  onUpdateEvent(id: string, times: EventTimes): Promise<void>;
  onDeleteEvent(id: string): Promise<void>;
  onSyncCalendar(): Promise<boolean>;
  onShowTrackerChange(shown: boolean): void;
  onModulesChange(modules: PlannerModule[]): void;
}

export interface PlannerViewProps extends PlannerHandlers {
  weeks: readonly PlannerWeekInput[];
  weekOffset: number;
  todayDay: WeekdayName;
  todayIsoDate: string;
  settings: PlannerSettingValues;
  repeatingPlannerFiles: readonly { filePath: string; day: string }[];
  isPlannerProjectVisible?: (filePath: string) => boolean;
  calendarAuthStatus: string;
  /** ISO date (in the calendar's zone) to the events listed on it. */
  calendarEventsByDate: Readonly<Record<string, readonly CalendarEvent[]>>;
  calendars: readonly CalendarInfo[];
  calendarTimezone: string;
  /** The clock the view reads for the current-time line and past events. */
  nowMs: number;
  activeFile: string | null;
  /** Keyboard selection, moved by the host: a day of the first row and an item of it (-1 for none). */
  selectedDay?: WeekdayName | null;
  selectedItemIdx?: number;
  /** The planner holds the keyboard zone: the selection shows. */
  isFocused?: boolean;
  dropPrompt: DropPromptView | null;
  plannerModules: readonly PlannerModule[];
  trackerData: TrackerFile;
  trackerActions: TrackerActions;
  showTracker: boolean;
  inboxFiles: readonly string[];
  snoozedInboxFiles: readonly SnoozedInboxFile[];
  backlogFiles: readonly string[];
  /** Three-day view: the columns, the offset of the first from today and the editor window beside them. */
  threeDayView: boolean;
  threeDayColumns: readonly ThreeDayColumn[];
  dayOffset: number;
  /** The editor for the active file, drawn in the three-day view's editor window. */
  embeddedEditor: ReactNode;
  editorCanvasMode: boolean;
  /** Draws a notepad's text in the application's Markdown editor. */
  notepadEditor(props: NotepadEditorProps): ReactNode;
  /** The day a sidebar drag rests over, highlighted. */
  dragOverDay: DragOverDay | null;
  /** Folder colours by folder path; files are tinted with them while Show Colors is on. */
  folderColorOf(path: string): string;
  showColors: boolean;
  showIcons: boolean;
  /** The active file's task sections while it uses them; null otherwise. */
  activeTaskSections: readonly { id: string; name: string }[] | null;
}
