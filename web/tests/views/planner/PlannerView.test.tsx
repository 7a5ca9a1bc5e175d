import { afterEach, describe, expect, it, vi } from "vitest";
import { WEEKDAYS, type WeekAssignments } from "../../../src/model/appState/types";
import type { NotepadEditorProps, PlannerViewProps } from "../../../src/views/planner";
import { EVENTS_CLOCK_MS } from "../../../src/views/planner/EventsModule";
import { useImperativeHandle, useRef } from "react";
import { PlannerView } from "../../../src/views/planner/PlannerView";
import { EDITOR_CLOSE_MS } from "../../../src/views/planner/EditorWindow";
import { act } from "react";
import type { CalendarEvent } from "../../../src/stores/calendar";
import { eventsByDate } from "../../../src/stores/calendar";
import { click, fire, mount, pointer, setBox, type Mounted } from "../../ui/dom";

const week = (files: Partial<Record<string, string[]>>): WeekAssignments =>
  WEEKDAYS.map((day) => ({ day, filePaths: files[day] ?? [], plannerTasks: [], boardColumns: [] }));

/** The host's editor, as a text area: the notepad sees only its text, its selection and the handle. */
function StubNotepad({ value, onChange, placeholder, ref }: NotepadEditorProps) {
  const area = useRef<HTMLTextAreaElement>(null);
  useImperativeHandle(ref, () => ({
    getSelectedText: () => area.current!.value.slice(area.current!.selectionStart, area.current!.selectionEnd),
    deleteSelection: () => onChange(area.current!.value.slice(0, area.current!.selectionStart) + area.current!.value.slice(area.current!.selectionEnd)),
  }));
  return <textarea ref={area} className="stub-notepad" placeholder={placeholder} value={value} onChange={(event) => onChange(event.target.value)} />;
}

function props(over: Partial<PlannerViewProps> = {}): PlannerViewProps {
  const handler = () => vi.fn();
  return {
    weeks: [{ scope: { kind: "default" }, assignments: week({ Monday: ["/a.md", "/hidden.md", "/b.md"] }), tasks: {}, boardColumns: {}, collections: {} }],
    weekOffset: 0,
    todayDay: "Wednesday",
    todayIsoDate: "2026-03-04",
    settings: {
      plannerShowAllProjects: false, showDayNumbers: true, focusMode: false, hiddenPlannerDays: [], plannerAtBottom: false, firstDay: "Monday",
      calendarMode: false, plannerDropDefault: "ask", calendarEnabled: false, twoWeekView: false, showHourView: false, plannerHourAutoFit: true,
      plannerHourStart: 7, plannerHourEnd: 22, filesAtBottom: false, collectionsAtBottom: true, dimPastEvents: true, eventCreateMode: "quick",
      selectedCalendarIds: [],
    },
    repeatingPlannerFiles: [],
    isPlannerProjectVisible: (path) => path !== "/hidden.md",
    calendarAuthStatus: "unsupported",
    calendarEventsByDate: {},
    calendars: [],
    calendarTimezone: "UTC",
    nowMs: Date.parse("2026-03-04T12:00:00Z"),
    activeFile: null,
    dropPrompt: null,
    plannerModules: [],
    trackerData: { habits: [], notes: "" },
    trackerActions: { addHabit: () => "h", renameHabit: handler(), removeHabit: handler(), toggleHabitDay: handler(), setNotes: handler(), clearNotes: handler(), turnPage: handler(), setPagesEnabled: handler() },
    showTracker: false,
    inboxFiles: [],
    snoozedInboxFiles: [],
    backlogFiles: [],
    threeDayView: false,
    threeDayColumns: [],
    dayOffset: 0,
    embeddedEditor: null,
    notepadEditor: (pad) => <StubNotepad {...pad} />,
    editorCanvasMode: false,
    dragOverDay: null,
    folderColorOf: () => "",
    showColors: true,
    showIcons: false,
    activeTaskSections: null,
    onSelectFile: handler(), onOpenFile: handler(), onMoveFile: handler(), onCopyFile: handler(), onMoveTask: handler(), onCopyTask: handler(),
    onRemoveFile: handler(), onRemoveTask: handler(), onToggleTask: handler(), onEditTask: handler(), onToggleBoardColumnTask: handler(),
    onToggleBoardColumnTodo: handler(), onMoveBoardColumn: handler(), onRemoveBoardColumn: handler(), onOpenBoard: handler(), onRemoveCollection: handler(), onOpenCollection: handler(), onCollectionContextMenu: handler(),
    onDropPromptChoose: handler(), onDropPromptDismiss: handler(), onWeekOffsetChange: handler(), onSettingChange: handler(),
    onRequestCalendarAccess: handler(), onShowTrackerChange: handler(), onModulesChange: handler(),
    onDayOffsetChange: handler(), onEditorCanvasModeChange: handler(), onDayHeaderContextMenu: handler(), onFileContextMenu: handler(),
    onCreateTrayFile: vi.fn(async () => true),
    onNotepadToTask: handler(), onNotepadToNote: handler(), onNotepadToEditor: handler(),
    onCreateEvent: vi.fn(async () => undefined), onUpdateEvent: vi.fn(async () => undefined), onDeleteEvent: vi.fn(async () => undefined),
    onSyncCalendar: vi.fn(async () => true),
    ...over,
  };
}

let mounted: Mounted | undefined;
afterEach(async () => {
  mounted?.unmount();
  mounted = undefined;
  document.body.innerHTML = "";
  delete (document as { elementFromPoint?: unknown }).elementFromPoint;
  await new Promise((resolve) => setTimeout(resolve, 0));
});

const q = (selector: string) => mounted!.host.querySelector<HTMLElement>(selector)!;
const dayNames = () => [...mounted!.host.querySelectorAll<HTMLElement>("[data-planner-day]")].map((d) => `${d.dataset.plannerDay} ${d.dataset.iso}`);

/** Lays out Wednesday's column at x 300–400, with the pointer finding it there. */
function layoutWednesday() {
  const wednesday = q('[data-planner-day="Wednesday"]');
  setBox(wednesday, { left: 300, top: 0, width: 100, height: 400 });
  document.elementFromPoint = ((x: number) => (x >= 300 ? wednesday : q('[data-planner-day="Monday"]'))) as typeof document.elementFromPoint;
}

describe("the planner view", () => {
  it("starts the week on whatever weekday is stored, with its dates", () => {
    mounted = mount(<PlannerView {...props({ settings: { ...props().settings, firstDay: "Wednesday" } })} />);
    expect(dayNames().slice(0, 2)).toEqual(["Wednesday 2026-03-04", "Thursday 2026-03-05"]);
    expect(dayNames()[6]).toBe("Tuesday 2026-03-10");
    click(q('button[aria-label="Planner settings"]'));
    const firstDay = [...mounted.host.querySelectorAll<HTMLElement>('[aria-label="First Day"] button')].map((b) => `${b.textContent}:${b.getAttribute("aria-checked")}`);
    expect(firstDay).toEqual(["Monday:false", "Sunday:false", "Wednesday:true"]);
  });

  it.each([
    [5, "selects the file and moves nothing"],
    [6, "drags the file to the day under the pointer"],
  ])("a press moved %s px %s", (distance, _) => {
    const p = props();
    mounted = mount(<PlannerView {...p} />);
    layoutWednesday();
    const file = q('[data-file-path="/b.md"]');
    pointer(file, "pointerdown", { x: 10, y: 10 });
    pointer(window, "pointermove", { x: 10 + distance, y: 10 });
    if (distance >= 6) pointer(window, "pointermove", { x: 350, y: 100 });
    pointer(window, "pointerup", { x: distance >= 6 ? 350 : 10 + distance, y: distance >= 6 ? 100 : 10 });
    if (distance < 6) {
      click(file);
      expect(p.onSelectFile).toHaveBeenCalledWith("/b.md");
      expect(p.onMoveFile).not.toHaveBeenCalled();
    } else {
      // The hidden file before it still counts: b.md is at index 2 of Monday's full list.
      expect(p.onMoveFile).toHaveBeenCalledWith("/b.md", { scope: { kind: "default" }, day: "Monday", index: 2 }, { scope: { kind: "default" }, day: "Wednesday", index: 0 });
    }
  });

  it("Escape during a drag ends it without a change", () => {
    const p = props();
    mounted = mount(<PlannerView {...p} />);
    layoutWednesday();
    pointer(q('[data-file-path="/a.md"]'), "pointerdown", { x: 10, y: 10 });
    pointer(window, "pointermove", { x: 350, y: 100 });
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    pointer(window, "pointerup", { x: 350, y: 100 });
    expect(p.onMoveFile).not.toHaveBeenCalled();
    expect(document.querySelector(".pointer-drag-ghost")).toBeNull();
  });

  it("shows an empty day as such and a task whose source is gone as deleted", () => {
    mounted = mount(
      <PlannerView
        {...props({
          weeks: [{ scope: { kind: "default" }, assignments: week({}), tasks: { Friday: [{ taskId: "t", filePath: "/x.md", content: "", completed: false, missing: true }] }, boardColumns: {}, collections: {} }],
        })}
      />,
    );
    expect(q('[data-planner-day="Monday"] .planner-day-empty').textContent).toBe("No files");
    expect(q('[data-planner-day="Friday"] .planner-task-text').textContent).toBe("(deleted)");
  });
});

const calendarEvent = (id: string, startDate: string, endDate: string, over: Partial<CalendarEvent> = {}): CalendarEvent => ({
  id, title: id, startDate, endDate, isAllDay: false, calendarId: "work", calendarColor: "#3366ff", ...over,
});
const EVENTS = [
  calendarEvent("standup", "2026-03-04T10:00:00Z", "2026-03-04T11:00:00Z", { location: "Room 4" }),
  calendarEvent("trip", "2026-03-02T00:00:00Z", "2026-03-04T00:00:00Z", { isAllDay: true }),
  calendarEvent("early", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z"),
];

function calendarProps(over: Partial<PlannerViewProps["settings"]> = {}, rest: Partial<PlannerViewProps> = {}): PlannerViewProps {
  const base = props();
  return props({
    settings: { ...base.settings, calendarEnabled: true, plannerHourAutoFit: false, plannerHourStart: 8, plannerHourEnd: 16, selectedCalendarIds: ["work"], ...over },
    calendarAuthStatus: "authorized",
    calendars: [{ id: "work", title: "Work", color: "#3366ff", allowsModifications: true }],
    calendarEventsByDate: eventsByDate(EVENTS, "UTC"),
    ...rest,
  });
}

const typeInto = (input: HTMLInputElement, text: string) => {
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
};
const buttonNamed = (text: string) => [...document.querySelectorAll<HTMLButtonElement>("button")].find((b) => b.textContent === text)!;

describe("the module strip", () => {
  it("reorders modules by their grips once the pointer moved 4 px", () => {
    const p = props({ showTracker: true, plannerModules: [{ id: "a", kind: "tracker" }, { id: "b", kind: "notes" }, { id: "c", kind: "inbox" }] });
    mounted = mount(<PlannerView {...p} />);
    click(q('button[aria-label="Manage modules"]'));
    const rows = [...mounted.host.querySelectorAll<HTMLElement>("[data-module-row]")];
    rows.forEach((row, i) => setBox(row, { left: 0, top: i * 20, width: 100, height: 20 }));
    const grip = rows[0]!.querySelector<HTMLElement>('[aria-label="Drag to reorder"]')!;
    pointer(grip, "pointerdown", { x: 5, y: 10 });
    pointer(window, "pointermove", { x: 5, y: 13 });
    pointer(window, "pointerup", { x: 5, y: 13 });
    expect(p.onModulesChange).not.toHaveBeenCalled();
    pointer(grip, "pointerdown", { x: 5, y: 10 });
    pointer(window, "pointermove", { x: 5, y: 14 });
    pointer(window, "pointerup", { x: 5, y: 45 });
    expect(p.onModulesChange).toHaveBeenCalledWith([{ id: "b", kind: "notes" }, { id: "a", kind: "tracker" }, { id: "c", kind: "inbox" }]);
  });

  it("with every module hidden, offers Add a module, which opens the module list", () => {
    mounted = mount(<PlannerView {...props({ showTracker: true, plannerModules: [{ id: "a", kind: "tracker", hidden: true }] })} />);
    expect(q(".planner-modules-empty").textContent).toBe("No modules shown. Add a module");
    click(q(".planner-modules-add"));
    expect(q('[role="menu"][aria-label="Manage modules"]')).not.toBeNull();
  });
});

describe("calendar events in the planner", () => {
  it("lists each day's events, all-day first, with time, tooltip and past ones dimmed", () => {
    mounted = mount(<PlannerView {...calendarProps()} />);
    const rows = (day: string) =>
      [...mounted!.host.querySelectorAll<HTMLElement>(`[data-planner-day="${day}"] .planner-item--event`)].map(
        (row) => `${row.querySelector(".planner-event-time")!.textContent} ${row.title}${row.classList.contains("planner-item--past") ? " (past)" : ""}`,
      );
    expect(rows("Monday")).toEqual(["All day trip (past)", "9:00 AM early (past)"]);
    expect(rows("Tuesday")).toEqual(["All day trip (past)"]);
    expect(rows("Wednesday")).toEqual(["10:00 AM standup — Room 4 (past)"]);
    expect(rows("Thursday")).toEqual([]);
  });

  it("places timed events in the hour grid and moves one dropped there to the rounded time, keeping its length", () => {
    const p = calendarProps({ showHourView: true });
    mounted = mount(<PlannerView {...p} />);
    const block = q('[data-hour-grid][data-iso="2026-03-04"] [data-event-id="standup"]');
    expect([block.style.top, block.style.height]).toEqual(["80px", "40px"]);
    expect(block.title).toBe("standup (10:00 AM - 11:00 AM)");
    // All-day events stay above the grid.
    expect(q('[data-planner-day="Monday"].planner-day--top [data-event-id="trip"]')).not.toBeNull();

    const thursday = q('[data-hour-grid][data-iso="2026-03-05"]');
    setBox(thursday, { left: 400, top: 0, width: 100, height: 320 });
    document.elementFromPoint = (() => thursday) as typeof document.elementFromPoint;
    pointer(block, "pointerdown", { x: 310, y: 85 });
    pointer(window, "pointermove", { x: 420, y: 100 });
    // 12:07 on Thursday.
    pointer(window, "pointerup", { x: 420, y: 4 * 40 + (7 / 60) * 40 });
    expect(p.onUpdateEvent).toHaveBeenCalledWith("standup", { title: "standup", startDate: "2026-03-05T12:00:00Z", endDate: "2026-03-05T13:00:00Z", isAllDay: false });
  });

  it("turns a short range drawn in the grid into a 15-minute New Event and creates it in the writable calendar", async () => {
    const p = calendarProps({ showHourView: true });
    mounted = mount(<PlannerView {...p} />);
    const grid = q('[data-hour-grid][data-iso="2026-03-05"]');
    setBox(grid, { left: 400, top: 0, width: 100, height: 320 });
    pointer(grid, "pointerdown", { x: 420, y: 3 * 40 });
    pointer(window, "pointerup", { x: 420, y: 3 * 40 + 3 });
    const popover = document.querySelector<HTMLElement>('[role="dialog"][aria-label="New Event"]')!;
    expect([...popover.querySelectorAll<HTMLInputElement>(".planner-event-times input")].map((i) => i.value)).toEqual(["11:00", "11:15"]);
    expect(buttonNamed("Create").disabled).toBe(true);
    typeInto(popover.querySelector<HTMLInputElement>('input[aria-label="Title"]')!, "Review");
    click(buttonNamed("Create"));
    expect(p.onCreateEvent).toHaveBeenCalledWith({ title: "Review", startDate: "2026-03-05T11:00:00Z", endDate: "2026-03-05T11:15:00Z", isAllDay: false, calendarId: "work" });
  });

  it("shows Sync unsuccessful for an event without a writable calendar and for a failed change, for 2 s", async () => {
    vi.useFakeTimers();
    try {
      const p = calendarProps({ eventCreateMode: "inline" }, { calendars: [{ id: "work", title: "Work", color: "#3366ff", allowsModifications: false }] });
      mounted = mount(<PlannerView {...p} />);
      // The day's menu is the host's; its "New All-Day Event" runs the function the view handed over.
      fire(q('[data-planner-day="Thursday"] .planner-day-header'), new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 5, clientY: 5 }));
      const [point, day, scope, createEvent] = vi.mocked(p.onDayHeaderContextMenu).mock.calls[0]!;
      expect([point, day, scope]).toEqual([{ x: 5, y: 5 }, "Thursday", { kind: "default" }]);
      act(() => createEvent!());
      const field = q('[data-planner-day="Thursday"] input[placeholder="Event title..."]') as HTMLInputElement;
      typeInto(field, "Holiday");
      fire(field, new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
      expect(p.onCreateEvent).not.toHaveBeenCalled();
      expect(q(".planner-notice").textContent).toBe("Sync unsuccessful");
      await act(async () => void (await vi.advanceTimersByTimeAsync(2_000)));
      expect(mounted.host.querySelector(".planner-notice")).toBeNull();

      const failing = calendarProps({}, { onDeleteEvent: vi.fn(async () => Promise.reject(new Error("gone"))) });
      mounted.render(<PlannerView {...failing} />);
      fire(q('[data-event-id="standup"]'), new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 5, clientY: 5 }));
      click(buttonNamed("Delete Event"));
      await act(async () => void (await vi.advanceTimersByTimeAsync(0)));
      expect(failing.onDeleteEvent).toHaveBeenCalledWith("standup");
      expect(q(".planner-notice").textContent).toBe("Sync unsuccessful");
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    ["today", ["10:00 AMstandup"]],
    ["upcoming", ["Today", "10:00 AMstandup", "Tomorrow", "—", "Friday, Mar 6", "—", "Saturday, Mar 7", "—"]],
    ["week", ["This Week", "Monday 2 events", "Tuesday 1 event", "Wednesday 1 event", "Thursday ·", "Friday ·", "Saturday ·", "Sunday ·"]],
  ] as const)("the Events module's %s view", (mode, lines) => {
    const p = calendarProps({}, { showTracker: true, plannerModules: [{ id: "ev", kind: "events", eventsViewMode: mode }] });
    mounted = mount(<PlannerView {...p} />);
    const module = q(".planner-events-module");
    const text = [...module.querySelectorAll<HTMLElement>("header, li, p")].map((e) => e.textContent!.replace(/\s+/g, " ").trim());
    expect(text).toEqual(lines);
  });

  it("the Events module without the calendar, or without events", () => {
    mounted = mount(<PlannerView {...calendarProps({}, { calendarAuthStatus: "restricted", showTracker: true, plannerModules: [{ id: "ev", kind: "events" }] })} />);
    expect(q(".planner-events-module").textContent).toContain("Calendar not connected");
    mounted.render(<PlannerView {...calendarProps({}, { calendarEventsByDate: {}, showTracker: true, plannerModules: [{ id: "ev", kind: "events" }] })} />);
    expect(q(".planner-events-module").textContent).toContain("No events");
  });

  it("beside the hour grid the second week shows each day's files as a count that selects the first", () => {
    const base = calendarProps({ showHourView: true, twoWeekView: true });
    const second = { scope: { kind: "repeating" } as const, assignments: week({ Tuesday: ["/x.md", "/y.md"], Friday: ["/z.md"] }), tasks: {}, boardColumns: {}, collections: {} };
    const p = { ...base, weeks: [...base.weeks, second] };
    mounted = mount(<PlannerView {...p} />);
    const counts = [...mounted.host.querySelectorAll<HTMLElement>('[data-planner-week="1"] .planner-file-count')].map((b) => b.textContent);
    expect(counts).toEqual(["2 files", "1 file"]);
    click(q('[data-planner-week="1"][data-planner-day="Tuesday"] .planner-file-count'));
    expect(p.onSelectFile).toHaveBeenCalledWith("/x.md");
    expect(mounted.host.querySelector('[data-planner-week="0"] .planner-file-count')).toBeNull();
  });
});

describe("the three-day view", () => {
  const columns = [
    { day: "Saturday", week: 0, iso: "2026-03-07" },
    { day: "Sunday", week: 0, iso: "2026-03-08" },
    { day: "Monday", week: 1, iso: "2026-03-09" },
  ] as const;
  const weekScope = (weekKey: string) => ({ kind: "week" as const, weekKey });
  const threeDayProps = (over: Partial<PlannerViewProps> = {}) => {
    const base = props();
    return props({
      settings: { ...base.settings, calendarMode: true },
      weeks: [
        { scope: weekScope("2026-03-02"), assignments: week({ Saturday: ["/sat.md"] }), tasks: {}, boardColumns: {}, collections: {} },
        { scope: weekScope("2026-03-09"), assignments: week({}), tasks: {}, boardColumns: {}, collections: {} },
      ],
      threeDayView: true,
      threeDayColumns: [...columns],
      dayOffset: 3,
      todayDay: "Sunday",
      todayIsoDate: "2026-03-08",
      onThreeDayViewChange: vi.fn(),
      embeddedEditor: <div className="editor-under-test">editing</div>,
      ...over,
    });
  };

  it("shows its columns with their dates beside the editor window, marks today by date and steps three days", () => {
    const p = threeDayProps({ activeFile: "/sat.md" });
    mounted = mount(<PlannerView {...p} />);
    expect(dayNames()).toEqual(["Saturday 2026-03-07", "Sunday 2026-03-08", "Monday 2026-03-09"]);
    expect(q('[data-iso="2026-03-08"]').classList.contains("planner-day--today")).toBe(true);
    expect(q(".planner-editor-window .editor-under-test").textContent).toBe("editing");
    expect(q(".planner-three-day-toggle").getAttribute("aria-label")).toBe("Back to week view");
    // The arrows sit on the first and last headers.
    expect(q('[data-iso="2026-03-07"] button[aria-label="Previous 3 days"]')).not.toBeNull();
    click(q('[data-iso="2026-03-09"] button[aria-label="Next 3 days"]'));
    expect(p.onDayOffsetChange).toHaveBeenCalledWith(6);
    click(q('button[aria-label="Editor window settings"]'));
    click(q('[aria-label="Editor window settings"][role="menu"] [role="menuitemcheckbox"]'));
    expect(p.onEditorCanvasModeChange).toHaveBeenCalledWith(true);
    click(q(".planner-three-day-toggle"));
    expect(p.onThreeDayViewChange).toHaveBeenCalledWith(false);
  });

  it("asks for a file without an active one, and keeps the window's content until it has closed", () => {
    vi.useFakeTimers();
    try {
      const p = threeDayProps();
      mounted = mount(<PlannerView {...p} />);
      expect(q(".planner-editor-window-hint").textContent).toBe("Select a file to edit it here.");
      mounted.render(<PlannerView {...threeDayProps({ activeFile: "/sat.md" })} />);
      mounted.render(<PlannerView {...threeDayProps({ activeFile: "/sat.md", threeDayView: false, embeddedEditor: <div>other</div> })} />);
      expect(q(".planner-editor-window--closing .editor-under-test")).not.toBeNull();
      act(() => void vi.advanceTimersByTime(EDITOR_CLOSE_MS));
      expect(mounted.host.querySelector(".planner-editor-window")).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it("drops on a column into that column's week", () => {
    const p = threeDayProps();
    mounted = mount(<PlannerView {...p} />);
    const monday = q('[data-iso="2026-03-09"]');
    document.elementFromPoint = ((x: number) => (x >= 300 ? monday : q('[data-iso="2026-03-07"]'))) as typeof document.elementFromPoint;
    pointer(q('[data-file-path="/sat.md"]'), "pointerdown", { x: 10, y: 10 });
    pointer(window, "pointermove", { x: 350, y: 100 });
    pointer(window, "pointerup", { x: 350, y: 100 });
    expect(p.onMoveFile).toHaveBeenCalledWith("/sat.md", { scope: weekScope("2026-03-02"), day: "Saturday", index: 0 }, { scope: weekScope("2026-03-09"), day: "Monday", index: 0 });
  });
});

describe("planned files and days", () => {
  it("tints files with their folder colour unless active, borders repeating ones, and hands right-clicks to the host", () => {
    const p = props({
      activeFile: "/b.md",
      repeatingPlannerFiles: [{ filePath: "/a.md", day: "Monday" }],
      folderColorOf: (path) => (path === "/a.md" || path === "/b.md" ? "#E06C75" : ""),
      showIcons: true,
    });
    mounted = mount(<PlannerView {...p} />);
    const a = q('[data-file-path="/a.md"]');
    expect(a.style.background).toBe("rgba(224, 108, 117, 0.125)");
    expect(a.style.borderLeft).toBe("3px solid rgb(224, 108, 117)");
    expect(q('[data-file-path="/b.md"]').style.background).toBe("");
    expect(a.querySelector(".planner-file-icon")).not.toBeNull();
    fire(a, new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 3, clientY: 4 }));
    expect(p.onFileContextMenu).toHaveBeenCalledWith({ x: 3, y: 4 }, "/a.md", { scope: { kind: "default" }, day: "Monday", index: 0 });
  });

  it("marks the keyboard selection in the first week only, counting the items shown, and only while the planner has the keys", () => {
    const weeks = [props().weeks[0]!, { ...props().weeks[0]!, scope: { kind: "repeating" as const } }];
    const settings = { ...props().settings, twoWeekView: true };
    const selected = () => ({
      days: [...mounted!.host.querySelectorAll<HTMLElement>(".planner-day--selected")].map((d) => `${d.dataset.plannerDay} ${d.dataset.plannerWeek}`),
      items: [...mounted!.host.querySelectorAll<HTMLElement>("[data-selected]")].map((item) => item.dataset.filePath),
    });
    mounted = mount(<PlannerView {...props({ weeks, settings, selectedDay: "Monday", selectedItemIdx: 1, isFocused: true })} />);
    expect(selected()).toEqual({ days: ["Monday 0"], items: ["/b.md"] });
    mounted.unmount();
    mounted = mount(<PlannerView {...props({ weeks, settings, selectedDay: "Monday", selectedItemIdx: 1, isFocused: false })} />);
    expect(selected()).toEqual({ days: [], items: [] });
  });

  it("lights the day a sidebar drag rests over", () => {
    mounted = mount(<PlannerView {...props({ dragOverDay: { week: 0, day: "Thursday" } })} />);
    const lit = [...mounted.host.querySelectorAll<HTMLElement>(".planner-day--drag-over")].map((d) => d.dataset.plannerDay);
    expect(lit).toEqual(["Thursday"]);
    expect(mounted.host.querySelector(".planner-drop-indicator")).toBeNull();
  });
});

describe("the Inbox and Backlog modules", () => {
  const trayProps = (over: Partial<PlannerViewProps> = {}) =>
    props({
      showTracker: true,
      plannerModules: [{ id: "i", kind: "inbox" }, { id: "b", kind: "backlog" }],
      inboxFiles: ["/lib/Inbox/Call back.md"],
      snoozedInboxFiles: [{ path: "/lib/Inbox/Later.markdown", until: Date.parse("2026-03-05T09:30:00Z") }],
      backlogFiles: [],
      ...over,
    });
  const module = (kind: string) => q(`.planner-module--${kind}`);

  it("list their files with counts, open one on click, read empty, and show the Inbox's snoozed files with their wake time", () => {
    const p = trayProps();
    mounted = mount(<PlannerView {...p} />);
    expect(module("inbox").querySelector(".planner-file-list-count")!.textContent).toBe("1");
    expect(module("backlog").querySelector(".planner-file-list-empty")!.textContent).toBe("Backlog is empty");
    click(module("inbox").querySelector<HTMLElement>('[data-tray-path="/lib/Inbox/Call back.md"]')!);
    expect(p.onOpenFile).toHaveBeenCalledWith("/lib/Inbox/Call back.md");
    click(module("inbox").querySelector<HTMLElement>(".planner-tray-snoozed-toggle")!);
    const snoozed = module("inbox").querySelector(".planner-tray-snoozed li")!;
    expect(snoozed.querySelector(".planner-tray-item")!.textContent).toBe("Later");
    expect(snoozed.querySelector(".planner-tray-wake")!.textContent).toMatch(/^Tomorrow /);
  });

  it("creates a file from the new-file row, which closes once it is made", async () => {
    const p = trayProps();
    mounted = mount(<PlannerView {...p} />);
    click(module("backlog").querySelector<HTMLElement>('button[aria-label="New Backlog file"]')!);
    const field = module("backlog").querySelector<HTMLInputElement>('input[aria-label="New Backlog file"]')!;
    typeInto(field, "Someday");
    await act(async () => void fire(field, new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true })));
    expect(p.onCreateTrayFile).toHaveBeenCalledWith("Backlog", "Someday");
    expect(module("backlog").querySelector("input")).toBeNull();
  });

  it("expands both lists over the planner; Escape closes it, but not while a menu is open", () => {
    const p = trayProps();
    mounted = mount(<PlannerView {...p} />);
    click(module("inbox").querySelector<HTMLElement>('button[aria-label="Expand Inbox and Backlog"]')!);
    const panel = () => mounted!.host.querySelector(".planner-tray-panel");
    expect([...panel()!.querySelectorAll("[data-tray]")].map((list) => (list as HTMLElement).dataset.tray)).toEqual(["Inbox", "Backlog"]);
    const menu = document.body.appendChild(Object.assign(document.createElement("div"), { role: "menu" }));
    menu.setAttribute("role", "menu");
    act(() => void document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    expect(panel()).not.toBeNull();
    menu.remove();
    act(() => void document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    expect(panel()).toBeNull();
    // A file opened from the panel closes it.
    click(module("inbox").querySelector<HTMLElement>('button[aria-label="Expand Inbox and Backlog"]')!);
    click(panel()!.querySelector<HTMLElement>('[data-tray-path="/lib/Inbox/Call back.md"]')!);
    expect(panel()).toBeNull();
    expect(p.onOpenFile).toHaveBeenCalledWith("/lib/Inbox/Call back.md");
  });
});

describe("the Tracker module's settings", () => {
  it("change the week's first day", () => {
    const p = props({ showTracker: true, plannerModules: [{ id: "t", kind: "tracker" }] });
    mounted = mount(<PlannerView {...p} />);
    click(q('button[aria-label="Tracker settings"]'));
    click([...mounted.host.querySelectorAll<HTMLElement>('[aria-label="Tracker settings"] [aria-label="First Day"] button')].find((b) => b.textContent === "Sunday")!);
    expect(p.onSettingChange).toHaveBeenCalledWith("firstDay", "Sunday");
  });
});

describe("the notepad's selection menu", () => {
  const notepadProps = (over: Partial<PlannerViewProps> = {}) => {
    const base = props();
    return props({
      showTracker: true,
      plannerModules: [{ id: "n", kind: "notes" }],
      trackerData: { habits: [], notes: "", modules: { n: { notes: "buy milk and eggs" } } } as never,
      activeFile: "/a.md",
      trackerActions: { ...base.trackerActions, setNotes: vi.fn() },
      ...over,
    });
  };
  const openMenu = () => {
    const area = q(".planner-notepad-text .stub-notepad") as HTMLTextAreaElement;
    area.setSelectionRange(4, 8);
    fire(area, new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 5, clientY: 6 }));
  };

  it("lists its six entries; a digit moves the selection into a task and out of the notepad", () => {
    const p = notepadProps();
    mounted = mount(<PlannerView {...p} />);
    const area = q(".planner-notepad-text .stub-notepad") as HTMLTextAreaElement;
    expect([area.value, area.placeholder]).toEqual(["buy milk and eggs", "Notepad..."]);
    openMenu();
    expect([...document.querySelectorAll('[aria-label="Notepad selection"] button')].map((b) => b.textContent)).toEqual([
      "1 Save to Task", "2 Move to Task", "3 Copy to Note", "4 Move to Note", "5 Copy to Editor", "6 Move to Editor",
    ]);
    act(() => void document.dispatchEvent(new KeyboardEvent("keydown", { key: "2" })));
    expect(p.onNotepadToTask).toHaveBeenCalledWith("milk", null);
    expect(p.trackerActions.setNotes).toHaveBeenCalledWith("n", "buy  and eggs");
    expect(document.querySelector('[aria-label="Notepad selection"]')).toBeNull();
  });

  it("asks for the section first when the active file uses task sections; a copy leaves the notepad alone", () => {
    const p = notepadProps({ activeTaskSections: [{ id: "s1", name: "Errands" }] });
    mounted = mount(<PlannerView {...p} />);
    openMenu();
    click(buttonNamed("1 Save to Task"));
    expect(document.querySelector(".planner-notepad-menu .planner-menu-label")!.textContent).toBe("Choose section:");
    click(buttonNamed("Errands"));
    expect(p.onNotepadToTask).toHaveBeenCalledWith("milk", "s1");
    expect(p.trackerActions.setNotes).not.toHaveBeenCalled();
  });

  it("is not offered without an active file", () => {
    mounted = mount(<PlannerView {...notepadProps({ activeFile: null })} />);
    openMenu();
    expect(document.querySelector('[aria-label="Notepad selection"]')).toBeNull();
  });
});

describe("the notepad's editor", () => {
  it("is the host's Markdown editor, fed the module's notes and handing edits back", () => {
    const base = props();
    const setNotes = vi.fn();
    const notepadEditor = vi.fn((pad: NotepadEditorProps) => <StubNotepad {...pad} />);
    mounted = mount(
      <PlannerView
        {...props({
          showTracker: true,
          plannerModules: [{ id: "n", kind: "notes" }],
          trackerData: { habits: [], notes: "", modules: { n: { notes: "# Week\n\n- seeds" } } } as never,
          trackerActions: { ...base.trackerActions, setNotes },
          notepadEditor,
        })}
      />,
    );
    expect(notepadEditor).toHaveBeenCalledWith(expect.objectContaining({ value: "# Week\n\n- seeds", placeholder: "Notepad..." }));
    expect(mounted.host.querySelector(".planner-module--notes textarea:not(.stub-notepad)")).toBeNull();
    act(() => notepadEditor.mock.calls.at(-1)![0].onChange("# Week\n\n- seeds\n- water"));
    expect(setNotes).toHaveBeenCalledWith("n", "# Week\n\n- seeds\n- water");
  });
});

describe("the Events module's clock", () => {
  it("is read again every minute: an event that ended shows as past only at the next reading", () => {
    vi.useFakeTimers({ now: Date.parse("2026-03-04T12:00:00Z"), toFake: ["Date", "setInterval", "clearInterval"] });
    try {
      const ending = calendarEvent("call", "2026-03-04T11:30:00Z", "2026-03-04T12:00:40Z");
      const base = calendarProps();
      mounted = mount(
        <PlannerView
          {...calendarProps({}, { showTracker: true, plannerModules: [{ id: "e", kind: "events" }], calendarEventsByDate: eventsByDate([ending], "UTC"), nowMs: base.nowMs })}
        />,
      );
      const past = () => q('.planner-module--events .planner-module-event').classList.contains("planner-item--past");
      expect(past()).toBe(false);
      // Ended 20 s ago, but the module has not looked at the clock since it was drawn.
      act(() => vi.advanceTimersByTime(EVENTS_CLOCK_MS / 2 + 10_000));
      expect(past()).toBe(false);
      act(() => vi.advanceTimersByTime(EVENTS_CLOCK_MS / 2 - 10_000));
      expect(past()).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("a planned Project or Folder", () => {
  const withCollections = (collections: PlannerViewProps["weeks"][number]["collections"][string], files: string[] = []) => {
    const assignments = week({ Monday: files }).map((day) => (day.day === "Monday" ? { ...day, collections: collections.map(({ id, kind, targetId }) => ({ id, kind, targetId })) } : day));
    return props({ weeks: [{ scope: { kind: "default" }, assignments, tasks: {}, boardColumns: {}, collections: { Monday: collections } }] });
  };
  const item = (id: string) => q(`[data-collection-id="${id}"]`);

  it("opens its menu on a right-click, with what it is and where it sits", () => {
    const p = withCollections([{ id: "c1", kind: "group", targetId: "g1", name: "Design", connected: true, files: [] }]);
    mounted = mount(<PlannerView {...p} />);
    fire(item("c1").querySelector(".planner-collection-name")!, new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 30, clientY: 40 }));
    expect(p.onCollectionContextMenu).toHaveBeenCalledWith({ x: 30, y: 40 }, "group", "g1", { scope: { kind: "default" }, day: "Monday", index: 0 });
  });

  it.each([
    ["a connected Project with files, one also planned alone", { kind: "project", connected: true, files: ["/p/a.md", "/p/b.md"] }, "Garden", ["a", "b •"]],
    ["a disconnected Folder without files", { kind: "group", connected: false, files: [] }, "Garden (disconnected)", ["No files in this folder"]],
    ["a Project without files", { kind: "project", connected: true, files: [] }, "Garden", ["No files in this project"]],
  ] as const)("starts expanded and shows its files: %s", (_, look, title, rows) => {
    const p = withCollections([{ id: "c1", targetId: "t", name: "Garden", ...look }], ["/p/b.md"]);
    mounted = mount(<PlannerView {...p} />);
    const head = item("c1").querySelector<HTMLElement>(".planner-collection-name")!;
    expect([head.getAttribute("aria-expanded"), head.title]).toEqual(["true", title]);
    expect([...item("c1").querySelectorAll(".planner-collection-files li")].map((li) => li.textContent)).toEqual(rows);
    click(item("c1").querySelector<HTMLElement>('button[aria-label="Remove Garden from Planner"]')!);
    expect(p.onRemoveCollection).toHaveBeenCalledWith("c1", { scope: { kind: "default" }, day: "Monday", index: 0 });
    click(head);
    expect(item("c1").querySelector(".planner-collection-files")).toBeNull();
  });
});

describe("a board column planned on a day", () => {
  const withColumn = (nextItem?: { filePath: string; taskId?: string; content?: string }) => {
    const column = { id: "ref-1", boardId: "b1", boardName: "Sprint", columnName: "Doing", remainingCount: 3, ...(nextItem ? { nextItem } : {}) };
    return props({ weeks: [{ scope: { kind: "default" }, assignments: week({}), tasks: {}, boardColumns: { Tuesday: [column] }, collections: {} }] });
  };
  const board = () => q('[data-planner-day="Tuesday"] .planner-item--board');

  it("shows the board and column, the next item and the count; its menu moves it to another day, and closes on a press outside or Escape", () => {
    const p = withColumn({ filePath: "/lib/Draft.md" });
    mounted = mount(<PlannerView {...p} />);
    expect([...board().querySelectorAll(".planner-board-item-body span")].map((s) => s.textContent)).toEqual(["Sprint / Doing", "Draft", "3"]);
    expect(board().querySelector('button[aria-label="Mark done"]')).not.toBeNull();
    const options = board().querySelector<HTMLElement>('button[aria-label="Board column options"]')!;
    click(options);
    const days = [...board().querySelectorAll<HTMLButtonElement>('[role="menu"] button')].filter((b) => /day$/.test(b.textContent ?? ""));
    expect(days.filter((b) => b.disabled).map((b) => b.textContent)).toEqual(["Tuesday"]);
    click(days.find((b) => b.textContent === "Friday")!);
    expect(p.onMoveBoardColumn).toHaveBeenCalledWith("ref-1", { scope: { kind: "default" }, day: "Tuesday", index: 0 }, { scope: { kind: "default" }, day: "Friday", index: 999 });

    click(options);
    pointer(document.body, "pointerdown");
    expect(board().querySelector('[role="menu"]')).toBeNull();
    click(options);
    act(() => void document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
    expect(board().querySelector('[role="menu"]')).toBeNull();
  });

  it("reads No active to-dos without a next item, and a click opens the board", () => {
    const p = withColumn();
    mounted = mount(<PlannerView {...p} />);
    expect(board().querySelector(".planner-board-item-next")!.textContent).toBe("No active to-dos");
    click(board().querySelector<HTMLElement>(".planner-board-item-body")!);
    expect(p.onOpenBoard).toHaveBeenCalledWith("b1");
  });
});
