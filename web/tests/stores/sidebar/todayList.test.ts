// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { WEEKDAYS } from "../../../src/model/appState/types";
import { createStateCell } from "../../../src/stores/activation";
import { TodayList } from "../../../src/stores/sidebar";


function setup(planned: string[], extra: Record<string, unknown> = {}) {
  const settings = createStateCell<Record<string, unknown>>({
    plannerAssignments: WEEKDAYS.map((day) => ({ day, filePaths: day === "Wednesday" ? planned : [], plannerTasks: [], boardColumns: [] })),
    weeklyPlannerData: {},
    repeatingPlannerFiles: [],
    repeatingPlannerCollections: [],
    rolloverPlannerFiles: [],
    calendarMode: false,
    firstDay: "Monday",
    calendarTimezone: "Pacific/Auckland",
    ...extra,
  });
  const opened: { path: string; source: string }[] = [];
  const shown: string[] = [];
  let status = "activated";
  const today = new TodayList({
    settings,
    updateSettings: (patch) => settings.update((s) => ({ ...s, ...patch })),
    documents: { requestDocumentActivation: vi.fn(async (request) => (opened.push(request), { status })) } as never,
    showEditor: () => shown.push("editor"),
    // Tuesday 20:00 in London is already Wednesday morning in Auckland, the planner's zone.
    now: () => Date.UTC(2026, 11, 15, 20, 0),
  });
  const wednesday = () => (settings.get().plannerAssignments as { day: string; filePaths: string[] }[]).find((d) => d.day === "Wednesday")!.filePaths;
  return { today, settings, opened, shown, wednesday, failOpen: () => (status = "read-failed") };
}

const plain = { toggle: false, range: false };
const toggle = { toggle: true, range: false };
const range = { toggle: false, range: true };

describe("the Today list's presses", () => {
  it.each([
    ["a plain click selects and opens", [], null, "/b", plain, ["/b"], "/b", true],
    ["Command toggles without opening", ["/a"], "/a", "/c", toggle, ["/a", "/c"], "/c", false],
    ["Command on a selected row takes it out", ["/a", "/c"], "/c", "/a", toggle, ["/c"], "/a", false],
    ["Shift selects the range from the anchor", ["/a"], "/a", "/c", range, ["/a", "/b", "/c"], "/a", false],
    ["Shift without an anchor selects only the row and opens it", [], null, "/b", range, ["/b"], "/b", true],
  ] as const)("%s", (_what, selected, anchor, path, modifiers, after, anchorAfter, opens) => {
    const { today, opened } = setup(["/a", "/b", "/c"]);
    today.selection.update(() => ({ selected: new Set(selected), anchor }));
    today.click(path, modifiers);
    expect([...today.selection.get().selected].sort()).toEqual([...after]);
    expect(today.selection.get().anchor).toBe(anchorAfter);
    expect(opened).toEqual(opens ? [expect.objectContaining({ path, source: "today" })] : []);
  });

  it("a double click selects only the row, opens it and shows the editor; a failed open leaves the editor", async () => {
    const { today, opened, shown, failOpen } = setup(["/a", "/b"]);
    today.selection.update(() => ({ selected: new Set(["/a", "/b"]), anchor: "/a" }));
    await today.openInEditor("/b");
    expect([...today.selection.get().selected]).toEqual(["/b"]);
    expect(opened).toEqual([expect.objectContaining({ path: "/b", source: "today" })]);
    expect(shown).toEqual(["editor"]);
    failOpen();
    await today.openInEditor("/a");
    expect(shown).toEqual(["editor"]);
  });

  it("the selection drops documents that leave the list", () => {
    const { today, settings } = setup(["/a", "/b", "/c"]);
    const stop = today.start();
    today.selection.update(() => ({ selected: new Set(["/a", "/b"]), anchor: "/b" }));
    settings.update((s) => ({ ...s, pinnedFiles: ["/b"] }));
    expect(today.selection.get()).toEqual({ selected: new Set(["/a"]), anchor: null });
    stop();
  });
});

describe("reordering Today", () => {
  it.each([
    ["to the top", "/c", 0, ["/c", "/a", "/b"]],
    ["to the end", "/a", 3, ["/b", "/c", "/a"]],
    ["before the row it was over", "/a", 2, ["/b", "/a", "/c"]],
  ])("moves a document %s and saves the day", (_what, path, index, day) => {
    const { today, wednesday } = setup(["/a", "/b", "/c"]);
    today.move([path], index);
    expect(wednesday()).toEqual(day);
  });

  it("keeps a pinned entry where it sits in the day while the shown ones move", () => {
    const { today, wednesday } = setup(["/a", "/pinned", "/b"], { pinnedFiles: ["/pinned"] });
    expect(today.files()).toEqual(["/a", "/b"]);
    today.move(["/b"], 0);
    expect(wednesday()).toEqual(["/b", "/pinned", "/a"]);
  });

  it("writes nothing when the order does not change", () => {
    const { today, settings } = setup(["/a", "/b"]);
    const before = settings.get();
    today.move(["/a"], 1);
    expect(settings.get()).toBe(before);
  });
});

describe("Today under a Project filter", () => {
  const layout = {
    projects: [{ id: "p-work", name: "Work", folderPath: "/lib/Work" }],
    fileGroups: [],
    activeProjectIds: ["p-work"],
  };
  it.each([
    ["shows only the selected Project's documents while the planner shows one Project", { plannerShowAllProjects: false, ...layout }, ["/lib/Work/a.md", "/lib/Work/c.md"]],
    ["shows every document while the planner shows all Projects", { plannerShowAllProjects: true, ...layout }, ["/lib/Work/a.md", "/lib/home.md", "/lib/Work/c.md"]],
    ["shows every document while no Project is selected", { plannerShowAllProjects: false, ...layout, activeProjectIds: [] }, ["/lib/Work/a.md", "/lib/home.md", "/lib/Work/c.md"]],
  ])("%s", (_what, extra, shown) => {
    const { today } = setup(["/lib/Work/a.md", "/lib/home.md", "/lib/Work/c.md"], extra);
    expect(today.files()).toEqual(shown);
  });

  it("reorders the shown documents while a hidden one keeps its place in the day", () => {
    const { today, wednesday } = setup(["/lib/Work/a.md", "/lib/home.md", "/lib/Work/c.md"], { plannerShowAllProjects: false, ...layout });
    today.move(["/lib/Work/c.md"], 0);
    expect(wednesday()).toEqual(["/lib/Work/c.md", "/lib/home.md", "/lib/Work/a.md"]);
  });
});

describe("dropping on Today", () => {
  it("plans the dropped documents at the end of today, each once", () => {
    const { today, wednesday } = setup(["/a"]);
    today.drop(["/b", "/a", "/b"]);
    expect(wednesday()).toEqual(["/a", "/b"]);
  });

  it("in calendar mode the dated week is stored with the document and the default plan stays", () => {
    const { today, settings } = setup(["/default"], { calendarMode: true });
    today.drop(["/new"]);
    const week = (settings.get().weeklyPlannerData as Record<string, { day: string; filePaths: string[] }[]>)["2026-12-14"];
    expect(week.find((d) => d.day === "Wednesday")?.filePaths).toEqual(["/new"]);
    expect(today.files()).toEqual(["/new"]);
  });
});

describe("the Today list's collections and menu selection", () => {
  it("folds and unfolds a collection for the session, each on its own", () => {
    const { today } = setup([]);
    expect(today.isCollapsed("c1")).toBe(false);
    today.toggleCollection("c1");
    expect([today.isCollapsed("c1"), today.isCollapsed("c2")]).toEqual([true, false]);
    today.toggleCollection("c1");
    expect(today.isCollapsed("c1")).toBe(false);
  });

  it.each([
    ["a selected row keeps the selection, in the shown order", ["/c", "/a"], "/c", ["/a", "/c"]],
    ["an unselected row becomes the only selection", ["/a", "/b"], "/c", ["/c"]],
  ])("a right click on %s", (_what, selected, path, actedOn) => {
    const { today } = setup(["/a", "/b", "/c"]);
    today.selection.update(() => ({ selected: new Set(selected), anchor: null }));
    expect(today.selectForMenu(path)).toEqual(actedOn);
    expect([...today.selection.get().selected].sort()).toEqual([...actedOn].sort());
  });
});
