import { afterEach, describe, expect, it, vi } from "vitest";
import { WEEKDAYS, type WeekAssignments } from "../../../src/model/appState/types";
import type { PlannerViewProps } from "../../../src/views/planner";
import { PlannerView } from "../../../src/views/planner/PlannerView";
import { click, mount, pointer, setBox, type Mounted } from "../../ui/dom";

const week = (files: Partial<Record<string, string[]>>): WeekAssignments =>
  WEEKDAYS.map((day) => ({ day, filePaths: files[day] ?? [], plannerTasks: [], boardColumns: [] }));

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
    trackerActions: { addHabit: () => "h", renameHabit: handler(), removeHabit: handler(), toggleHabitDay: handler(), setNotes: handler(), turnPage: handler(), setPagesEnabled: handler() },
    showTracker: false,
    inboxFiles: [],
    backlogFiles: [],
    onSelectFile: handler(), onOpenFile: handler(), onMoveFile: handler(), onCopyFile: handler(), onMoveTask: handler(), onCopyTask: handler(),
    onRemoveFile: handler(), onRemoveTask: handler(), onToggleTask: handler(), onEditTask: handler(), onToggleBoardColumnTask: handler(),
    onToggleBoardColumnTodo: handler(), onMoveBoardColumn: handler(), onRemoveBoardColumn: handler(), onOpenBoard: handler(), onRemoveCollection: handler(), onOpenCollection: handler(),
    onDropPromptChoose: handler(), onDropPromptDismiss: handler(), onWeekOffsetChange: handler(), onSettingChange: handler(),
    onRequestCalendarAccess: handler(), onShowTrackerChange: handler(), onModulesChange: handler(),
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
