// The planner's and boards' services bound to the frame: their operations,
// the Tracker file, the user's calendar, the planner's unsaved view state, the registry actions
// other views call, and the work that waits for the loaded state (roll-over,
// the Tracker's load and its weekly history).
import { dropTargetAt } from "../../ui";
import { createStateCell, type StateCell } from "../../stores/activation";
import { BoardOperations } from "../../stores/boards/boardOperations";
import { PLANNER_KEYS, PlannerOperations, type DropPrompt } from "../../stores/planner/plannerOperations";
import { TrackerStore } from "../../stores/planner/trackerStore";
import { CalendarStore } from "../../stores/calendar";
import { asNativeError } from "../../platform/native";
import {
  archiveEmptyFolderBoards, boardShowsFile, dropMissingTaskCards, normalizeBoards, readScope, threeDayColumns, trackerResetDue, withoutMissingTargets, type PlannerScope, type PlannerState, type ThreeDayColumn,
} from "../../model/planner";
import { systemTimeZone } from "../../model/appState";
import type { BoardRecord, FolderRecord, ProjectRecord } from "../../model/appState/types";
import { clearHabitChecks, weekdaysFrom } from "../../views/planner";
import type { DayAssignment, WeekdayName } from "../../model/appState/types";
import type { FrameController } from "../frameController";
import { installNotepadUndo } from "./notepadClear";
import { createPlannerKeys, type PlannerSelection } from "./plannerKeys";
import { addFileToBoardColumn, type BoardColumnDeps } from "./boardColumnFiles";
import { boardScopeContext } from "../../stores/boards/scopeContext";
import { boardColumnDeps } from "./boardColumnDeps";
import { boardDropAt } from "./boardDrop";

export const HOME_FOLDER_NOT_CHANGED = "Couldn't change the default folder because Tracker data could not be saved or loaded.";

export interface PlannerViewState {
  weekOffset: number;
  /** Days from today to the three-day view's first column. */
  dayOffset: number;
  dropPrompt: DropPrompt | null;
  boardPickerOpen: boolean;
}

export interface PlannerServices {
  planner: PlannerOperations;
  boards: BoardOperations;
  tracker: TrackerStore;
  calendar: CalendarStore;
  view: StateCell<PlannerViewState>;
  /** What putting documents on board columns needs of the frame. */
  columnFiles: BoardColumnDeps;
  /** The keyboard selection of a day and its item. */
  selection: StateCell<PlannerSelection>;
  /** The scopes the planner shows now. */
  scopes(): { primary: PlannerScope; secondary: PlannerScope | null };
  /** The three-day view's columns, each with the index of its week among `scopes`. */
  threeDay(): { columns: ThreeDayColumn[]; scopes: PlannerScope[] };
  /** The shown weeks' scopes, by the week index the day columns carry. */
  weekScopes(): PlannerScope[];
  /** A side-panel task released over a planner day lands there; false when no day is under the point. */
  dropTaskAt(filePath: string, taskId: string, point: { x: number; y: number }): boolean;
  /** A side-panel task released over a board column becomes a card there; false when no column is under the point. */
  dropTaskOnBoard(filePath: string, taskId: string, point: { x: number; y: number }): boolean;
  /**
   * The default folder chosen in Settings: the Tracker is saved and the new
   * folder's Tracker loaded before the switch; a failure keeps the old folder.
   */
  changeHomeFolder(path: string): Promise<void>;
  /** Asks for calendar access; a refusal or a core without calendars shows the failure notice. */
  requestCalendarAccess(): Promise<void>;
  start(): () => void;
}

export function createPlannerServices(frame: FrameController, now: () => number = Date.now): PlannerServices {
  const settings = () => frame.settings.get() as Record<string, unknown>;
  const updateSettings = (patch: Record<string, unknown>) => frame.updateSettings(patch);
  const planner = new PlannerOperations({ settings, updateSettings, history: frame.history, now });
  const boards = new BoardOperations({
    settings,
    updateSettings,
    history: frame.history,
    showErrorToast: (text) => frame.showErrorToast(text),
    now,
    uuid: () => crypto.randomUUID(),
    // The current sidebar tab's Projects, or every selected one while the board takes them all.
    scopeProjectIds: () =>
      settings().boardAllSidebarProjects === true
        ? (Array.isArray(settings().activeProjectIds) ? (settings().activeProjectIds as string[]) : [])
        : frame.sidebar.currentTab().projectIds,
  });
  const tracker = new TrackerStore(
    {
      read: async (path) => {
        try {
          return await frame.client.readTextFile(path);
        } catch (error) {
          if (asNativeError(error).code === "missing") return null;
          throw error;
        }
      },
      write: async (path, text) => void (await frame.queue.queuedWrite(path, text)),
    },
    (message, error) => {
      console.error(message, error);
      if (message.startsWith("Failed to save tracker")) frame.showErrorToast(`${message} ${asNativeError(error).message}`);
    },
  );
  const view = createStateCell<PlannerViewState>({ weekOffset: 0, dayOffset: 0, dropPrompt: null, boardPickerOpen: false });
  const calendar = new CalendarStore({
    invoke: (command, args) => {
      const invoke = frame.client.invoke as (this: unknown, name: string, ...rest: unknown[]) => Promise<unknown>;
      return args === undefined ? invoke.call(frame.client, command) : invoke.call(frame.client, command, args);
    },
    selectedCalendarIds: () => (Array.isArray(settings().selectedCalendarIds) ? (settings().selectedCalendarIds as string[]) : []),
    selectCalendars: (ids) => updateSettings({ selectedCalendarIds: ids }),
    timezone: () => {
      const zone = settings().calendarTimezone;
      return typeof zone === "string" && zone !== "" ? zone : systemTimeZone();
    },
    log: (message, error) => console.info(message, asNativeError(error).message),
  });
  const requestCalendarAccess = async () => {
    if (!(await calendar.requestAccess())) frame.showErrorToast("Sync unsuccessful");
  };
  const scopes = () => planner.scopes(view.get().weekOffset, settings().twoWeekView === true);
  const threeDay = () => threeDayColumns(settings() as unknown as PlannerState, planner.today().iso, view.get().dayOffset);
  const weekScopes = (): PlannerScope[] => {
    if (settings().plannerThreeDayView === true) return threeDay().scopes;
    const { primary, secondary } = scopes();
    return secondary ? [primary, secondary] : [primary];
  };

  const selection = createStateCell<PlannerSelection>({ selectedDay: null, selectedItemIdx: -1 });
  /** The days of the first row: the three-day view's columns, or the primary week's days that are not hidden. */
  const firstRowDays = (): WeekdayName[] => {
    if (settings().plannerThreeDayView === true) return threeDay().columns.map((column) => column.day);
    const s = settings();
    const hidden = Array.isArray(s.hiddenPlannerDays) ? (s.hiddenPlannerDays as string[]) : [];
    const present = new Set(readScope(s as unknown as PlannerState, scopes().primary).map((entry) => entry.day));
    return weekdaysFrom(typeof s.firstDay === "string" ? s.firstDay : "Monday").filter((day) => !hidden.includes(day) && present.has(day));
  };
  const plannerKeys = createPlannerKeys({
    selection,
    days: firstRowDays,
    todayShown: () => {
      const today = planner.today();
      if (settings().plannerThreeDayView === true) return threeDay().columns.find((column) => column.iso === today.iso)?.day ?? null;
      return view.get().weekOffset === 0 && firstRowDays().includes(today.day) ? today.day : null;
    },
    turn: (step) =>
      view.update((v) => (settings().plannerThreeDayView === true ? { ...v, dayOffset: v.dayOffset + 3 * step } : { ...v, weekOffset: v.weekOffset + step })),
    root: () => document,
  });

  const dropTaskAt = (filePath: string, taskId: string, point: { x: number; y: number }) => {
    if (settings().appMode !== "planner") return false;
    const column = dropTargetAt(point.x, point.y)?.closest<HTMLElement>("[data-planner-day]");
    if (!column) return false;
    const scope = weekScopes()[Number(column.dataset.plannerWeek ?? 0)] ?? scopes().primary;
    planner.addTask({ taskId, filePath }, column.dataset.plannerDay as WeekdayName, scope);
    return true;
  };

  // A task joins a board only when the board shows its document; released there otherwise, it is taken and nothing changes.
  const dropTaskOnBoard = (filePath: string, taskId: string, point: { x: number; y: number }) => {
    const place = settings().appMode === "board" ? boardDropAt(point) : null;
    if (!place) return false;
    const board = boards.boards().find((b) => b.id === place.boardId);
    if (board && boardShowsFile(board, filePath, boardScopeContext(settings()))) boards.addTaskCard(place.boardId, place.columnId, taskId, filePath, place.index ?? undefined);
    return true;
  };

  const closeTrackerWeek = async () => {
    const today = planner.today().iso;
    const s = settings();
    const firstDay = typeof s.firstDay === "string" ? s.firstDay : "Monday";
    const due = trackerResetDue(today, firstDay, typeof s.lastTrackerResetDate === "string" ? s.lastTrackerResetDate : null);
    if (!due.due || !due.completedWeek) return;
    if (await tracker.closeWeek(due.completedWeek, firstDay, clearHabitChecks)) updateSettings({ lastTrackerResetDate: today });
  };
  /** The weekly reset, once at a time; `failure` is the log line when it fails (it is tried again at the next check). */
  let resetting = false;
  const checkTrackerWeek = async (failure: string) => {
    const status = frame.status.get();
    if (!status.loaded || status.repair || resetting) return;
    resetting = true;
    try {
      await closeTrackerWeek();
    } catch (error) {
      console.error(failure, error);
    } finally {
      resetting = false;
    }
  };
  // A week can end while the window stays open: the check runs again each time the window is shown.
  const onShown = () => {
    if (document.visibilityState === "visible") void checkTrackerWeek("Weekly Tracker reset failed; will retry later:");
  };

  // References whose board, column, Project or Folder is gone, and task cards whose task left its
  // document, leave the saved lists; a document whose data is not loaded keeps its cards.
  const dropMissingReferences = () => {
    const s = settings();
    if (!Array.isArray(s.boards) || !Array.isArray(s.projects) || !Array.isArray(s.fileGroups)) return;
    const boards = s.boards as BoardRecord[];
    const projects = s.projects as { id: string }[];
    const folders = [...(s.fileGroups as { id: string }[]), ...(Array.isArray(s.disconnectedGroups) ? (s.disconnectedGroups as { id: string }[]) : [])];
    const state = s as unknown as PlannerState;
    const next = withoutMissingTargets(state, {
      boardColumn: (boardId, columnId) => boards.some((board) => board.id === boardId && board.columns.some((column) => column.id === columnId)),
      collection: (kind, id) => (kind === "project" ? projects : folders).some((target) => target.id === id),
    });
    const patch: Record<string, unknown> = {};
    for (const key of PLANNER_KEYS) if ((next as unknown as Record<string, unknown>)[key] !== s[key]) patch[key] = (next as unknown as Record<string, unknown>)[key];
    const loaded = frame.documents.state.get().fileDataMap as Record<string, { tasks?: unknown } | undefined>;
    const taskExists = (taskId: string, path: string) => {
      const tasks = loaded[path]?.tasks;
      return !Array.isArray(tasks) || tasks.some((task: { id?: unknown }) => task?.id === taskId);
    };
    if (boards.some((board) => board.columns.some((column) => column.taskRefs.some((ref) => !taskExists(ref.taskId, ref.filePath))))) {
      patch.boards = boards.map((board) => dropMissingTaskCards(board, taskExists));
    }
    if (Object.keys(patch).length > 0) updateSettings(patch);
  };

  const columnFiles = boardColumnDeps(frame, boards);
  /** The library folder whose Tracker is loaded (or being loaded). */
  let loadedHome: string | null = null;
  /** Switches under way: the saved folder lags behind the Tracker until they end. */
  let switching = 0;
  const changeHomeFolder = async (path: string) => {
    const before = loadedHome;
    loadedHome = path;
    let outcome: Awaited<ReturnType<TrackerStore["load"]>> = "failed";
    switching += 1;
    try {
      outcome = await tracker.load(path);
    } catch (error) {
      console.error("Tracker switch failed:", error);
    } finally {
      switching -= 1;
    }
    if (outcome === "superseded") return;
    if (outcome === "loaded") return updateSettings({ homeFolder: path });
    frame.showErrorToast(HOME_FOLDER_NOT_CHANGED);
    loadedHome = before;
    if (before !== null) void tracker.load(before).catch((error) => console.error("Tracker init failed:", error));
  };

  // Once per run, after loading, empty Folder boards are archived; then the board list is
  // normalised whenever the Projects or Folders change.
  let emptyFolderBoardsArchived = false;
  let layoutSeen: [unknown, unknown] = [null, null];
  const keepBoardsInStep = () => {
    const s = settings();
    if (!Array.isArray(s.boards) || !Array.isArray(s.projects) || !Array.isArray(s.fileGroups)) return;
    let boards = s.boards as BoardRecord[];
    if (!emptyFolderBoardsArchived) {
      emptyFolderBoardsArchived = true;
      boards = archiveEmptyFolderBoards(boards, new Date(now()).toISOString());
    } else if (layoutSeen[0] === s.projects && layoutSeen[1] === s.fileGroups) return;
    layoutSeen = [s.projects, s.fileGroups];
    const normalized = normalizeBoards(s.projects as ProjectRecord[], s.fileGroups as FolderRecord[], boards);
    const patch: Record<string, unknown> = {};
    if (normalized.boards !== s.boards) patch.boards = normalized.boards;
    if (normalized.projects !== s.projects) patch.projects = normalized.projects;
    if (Object.keys(patch).length > 0) updateSettings(patch);
  };

  const start = () => {
    const stops: (() => void)[] = [planner.installHistory(), frame.navigation.plugPlannerKeys(plannerKeys), installNotepadUndo(tracker, frame.history, (text) => frame.showErrorToast(text))];
    stops.push(frame.plugStores({ tracker: { showTracker: () => settings().showTracker === true, persist: () => tracker.persist() } }));
    // With calendar mode a day of the second week shown changes that week; without, the default plan.
    stops.push(frame.registry.bind("mutatePlannerAssignments", (change: (entry: DayAssignment) => DayAssignment, day: WeekdayName, week?: number) =>
      planner.mutateDay(change, day, settings().calendarMode === true ? (weekScopes()[week ?? 0] ?? scopes().primary) : { kind: "default" }),
    ));
    stops.push(frame.registry.bind("addFileToBoardColumn", (boardId: string, columnId: string, path: string, index: number, record?: boolean) =>
      addFileToBoardColumn(columnFiles, boardId, columnId, path, index, record === true),
    ));
    frame.registry.bind("dropFileInPlanner", (path: string, day: WeekdayName, week?: number, today?: boolean, point?: { x: number; y: number }) => {
      const scope = today ? planner.todayScope() : (weekScopes()[week ?? 0] ?? scopes().primary);
      const prompt = planner.dropFile(path, day, scope, { onToday: today === true, ...(point ?? {}) });
      if (prompt) view.update((v) => ({ ...v, dropPrompt: prompt }));
    });
    // The user's calendar is asked nothing while Events are off in the planner settings.
    let calendarOn = false;
    const followCalendarSetting = () => {
      const on = settings().calendarEnabled === true;
      if (on === calendarOn) return;
      calendarOn = on;
      if (on) void calendar.start();
      else calendar.stop();
    };
    followCalendarSetting();
    stops.push(frame.settings.subscribe(followCalendarSetting), () => calendar.stop());
    let lastDay = "";
    const onSettled = () => {
      const status = frame.status.get();
      if (!status.ready || status.repair) return;
      const today = planner.today().iso;
      if (today !== lastDay) {
        lastDay = today;
        planner.rollOver();
      }
      keepBoardsInStep();
      dropMissingReferences();
      const home = settings().homeFolder;
      if (switching === 0 && typeof home === "string" && home !== "" && home !== loadedHome) {
        loadedHome = home;
        void tracker
          .load(home)
          .then(() => checkTrackerWeek("Tracker init failed:"))
          .catch((error) => console.error("Tracker init failed:", error));
      }
    };
    // Loaded document data tells which tasks still exist; typing alone changes nothing here.
    let loadedData = frame.documents.state.get().fileDataMap;
    const onDocuments = () => {
      const data = frame.documents.state.get().fileDataMap;
      if (data === loadedData) return;
      loadedData = data;
      onSettled();
    };
    stops.push(frame.status.subscribe(onSettled), frame.settings.subscribe(onSettled), frame.documents.state.subscribe(onDocuments));
    // The date changes while the window stays open: roll-over runs again.
    const timer = setInterval(onSettled, 30_000);
    stops.push(() => clearInterval(timer));
    window.addEventListener("focus", onShown);
    document.addEventListener("visibilitychange", onShown);
    stops.push(() => {
      window.removeEventListener("focus", onShown);
      document.removeEventListener("visibilitychange", onShown);
    });
    onSettled();
    return () => {
      for (const stop of stops.splice(0)) stop();
    };
  };

  return { changeHomeFolder, planner, boards, columnFiles, tracker, calendar, view, selection, scopes, threeDay, weekScopes, dropTaskAt, dropTaskOnBoard, requestCalendarAccess, start };
}

