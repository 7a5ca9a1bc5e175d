import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { key, rootPerTest } from "../../ui/dom";
import { WEEKDAYS } from "../../../src/model/appState/types";
import { createStateCell } from "../../../src/stores/activation";
import { TodayList as TodayService, TreeDrag, type SidebarController } from "../../../src/stores/sidebar";
import { DocumentList } from "../../../src/views/sidebar/DocumentList";
import { FileManager } from "../../../src/views/sidebar/FileManager";
import { NextList } from "../../../src/views/sidebar/NextList";
import { RecentList } from "../../../src/views/sidebar/RecentList";
import { sectionLookOf } from "../../../src/views/sidebar/SectionHeading";
import { TodayList, type TodayListProps } from "../../../src/views/sidebar/TodayList";

const mounted = rootPerTest();
const q = <T extends Element = HTMLElement>(selector: string) => mounted.host.querySelector<T>(selector)!;

function controllerStub() {
  return { selection: createStateCell({ selected: new Set(), anchor: null }), renaming: createStateCell(null), clickNext: vi.fn(), clickTreeRow: vi.fn() } as unknown as SidebarController;
}

describe("the Next list's heading", () => {
  it("counts the listed documents and offers the File Manager", () => {
    const onOpenFileManager = vi.fn();
    act(() =>
      mounted.root.render(
        <NextList controller={controllerStub()} drag={new TreeDrag()} paths={["/l/a.md", "/l/b.md"]} activeFile={null} dropIndex={null} onOpenFileManager={onOpenFileManager} />,
      ),
    );
    expect(q("h3").textContent).toBe("Next · 2");
    act(() => q<HTMLButtonElement>("button[aria-label='Open file manager']").click());
    expect(onOpenFileManager).toHaveBeenCalledTimes(1);
  });
});

describe("the section settings for icons and dividers", () => {
  const sections = {
    Pinned: (look: ReturnType<typeof sectionLookOf>) => <DocumentList list="pinned" heading="Pinned" paths={["/l/a.md"]} activeFile={null} onOpen={() => {}} look={look} />,
    Favorites: (look: ReturnType<typeof sectionLookOf>) => <DocumentList list="favorites" heading="Favorites" paths={["/l/a.md"]} activeFile={null} onOpen={() => {}} look={look} />,
    Recent: (look: ReturnType<typeof sectionLookOf>) => <RecentList listed={["/l/a.md"]} activeFile={null} onOpen={() => {}} look={look} />,
    Next: (look: ReturnType<typeof sectionLookOf>) => (
      <NextList controller={controllerStub()} drag={new TreeDrag()} paths={[]} activeFile={null} dropIndex={null} onOpenFileManager={() => {}} look={look} />
    ),
  };
  it.each(Object.keys(sections) as (keyof typeof sections)[])("%s: a text heading and no divider by default; an icon named by the label and a divider when asked", (label) => {
    act(() => mounted.root.render(sections[label](sectionLookOf({}))));
    expect(q("h3").textContent).toBe(label);
    expect(q("h3 svg")).toBeNull();
    expect(q("section").classList.contains("sidebar-list--divided")).toBe(false);
    act(() => mounted.root.render(sections[label](sectionLookOf({ sidebarSectionIcons: true, sidebarSectionDividers: true }))));
    expect(q("h3").textContent).toBe("");
    expect(q("h3").title).toBe(label);
    expect(q("h3 svg").getAttribute("aria-label")).toBe(label);
    expect(q("section").classList.contains("sidebar-list--divided")).toBe(true);
  });

  it("with icons, the Next heading shows only while the list is empty", () => {
    const next = (paths: string[]) => (
      <NextList controller={controllerStub()} drag={new TreeDrag()} paths={paths} activeFile={null} dropIndex={null} onOpenFileManager={() => {}} look={sectionLookOf({ sidebarSectionIcons: true })} />
    );
    act(() => mounted.root.render(next(["/l/a.md", "/l/b.md"])));
    expect(q("h3")).toBeNull();
    expect(q("[data-next-path='/l/a.md']")).not.toBeNull();
    act(() => mounted.root.render(next([])));
    expect(q("h3 svg").getAttribute("aria-label")).toBe("Next");
    expect(q("button[aria-label='Open file manager']")).not.toBeNull();
  });
});

describe("a right click on a Next row", () => {
  it.each([
    ["selects only it when it is not selected", ["/l/b.md"], ["/l/a.md"]],
    ["keeps the selection it is part of", ["/l/a.md", "/l/b.md"], ["/l/a.md", "/l/b.md"]],
  ])("%s, then opens the menu", (_, before, after) => {
    const controller = controllerStub();
    controller.selectForMenu = (path: string) => {
      if (!controller.selection.get().selected.has(path)) controller.selection.update(() => ({ selected: new Set([path]), anchor: path }));
    };
    controller.selection.update(() => ({ selected: new Set(before), anchor: before[0]! }));
    const opened: string[] = [];
    act(() =>
      mounted.root.render(
        <NextList controller={controller} drag={new TreeDrag()} paths={["/l/a.md", "/l/b.md"]} activeFile={null} dropIndex={null} onOpenFileManager={() => {}} onRowContextMenu={(target) => opened.push(target.path)} />,
      ),
    );
    act(() => void q('[data-next-path="/l/a.md"]').dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true })));
    expect([...controller.selection.get().selected]).toEqual(after);
    expect(opened).toEqual(["/l/a.md"]);
  });
});

describe("the row naming a new document", () => {
  const naming = { onCommit: async () => true, onCancel() {} };
  it.each([
    ["in Next", () => <NextList controller={controllerStub()} drag={new TreeDrag()} paths={[]} activeFile={null} dropIndex={null} onOpenFileManager={() => {}} naming={naming} />],
    ["in Today", () => <TodayList {...todayProps(new TreeDrag(), () => {})} naming />],
  ])("shows a file icon before the name field %s", (_, element) => {
    act(() => mounted.root.render(element()));
    const field = q<HTMLInputElement>("input[aria-label='New file name']");
    expect(field.placeholder).toBe("File name");
    expect(field.previousElementSibling?.classList.contains("tree-node__icon")).toBe(true);
  });
});

describe("Pinned rows in their folder's colour", () => {
  it.each([
    ["a border and a tint", "/l/red/a.md", null, "3px solid rgb(224, 108, 117)", "rgba(224, 108, 117, 0.125)"],
    ["only the border on the active file", "/l/red/a.md", "/l/red/a.md", "3px solid rgb(224, 108, 117)", ""],
    ["nothing outside a coloured folder", "/l/b.md", null, "", ""],
  ])("%s", (_, path, activeFile, border, background) => {
    act(() =>
      mounted.root.render(
        <DocumentList list="pinned" heading="Pinned" paths={[path]} activeFile={activeFile} onOpen={() => {}} folderColors={{ "/l/red": "#E06C75" }} />,
      ),
    );
    const row = q(`[data-list-path="${path}"]`);
    expect(row.style.borderLeft).toBe(border);
    expect(row.style.background).toBe(background);
  });
});

function renderFileManager(drag: TreeDrag, onClose: () => void) {
  const actions = { connectFiles() {}, connectFolder() {}, newFile() {}, newFolder() {} };
  act(() =>
    mounted.root.render(
      <FileManager settings={{}} roots={[{ name: "a.md", path: "/l/a.md", type: "file" }]} controller={controllerStub()} drag={drag} activeFile={null} actions={actions} onSettingsChange={() => {}} onClose={onClose} />,
    ),
  );
}

function todayProps(drag: TreeDrag, onClose: () => void): TodayListProps {
  const today = new TodayService({
    settings: createStateCell<Record<string, unknown>>({}),
    updateSettings() {},
    documents: { requestDocumentActivation: async () => ({ status: "activated" }) } as never,
    showEditor() {},
  });
  return {
    today, drag, paths: [], activeFile: null, startOnToday: false, onStartOnTodayChange() {}, onClose,
    naming: false, onNewFile() {}, onCreateFile: async () => false, onCancelNewFile() {}, collections: [],
    onRemoveCollection() {}, onOpenCollection() {},
  };
}

function renderToday(drag: TreeDrag, onClose: () => void) {
  act(() => mounted.root.render(<TodayList {...todayProps(drag, onClose)} />));
}

// Where the Escape is pressed: the File Manager listens on the whole page, the Today panel within itself.
const panels = [
  ["the File Manager", renderFileManager, () => document.body],
  ["the Today panel", renderToday, () => q("button[aria-label='Close Today']")],
] as const;

describe.each(panels)("Escape and %s", (_, render, target) => {
  it("closes it", () => {
    const onClose = vi.fn();
    render(new TreeDrag(), onClose);
    key(target(), "Escape");
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("leaves it open while a document is dragged", () => {
    const onClose = vi.fn();
    const drag = new TreeDrag();
    render(drag, onClose);
    act(() => drag.press("/l/b.md", "file", { x: 0, y: 0 }));
    act(() => void drag.move({ x: 0, y: 40 }, null));
    key(target(), "Escape");
    expect(onClose).not.toHaveBeenCalled();
  });

  it("leaves it open while the planner's drop prompt asks how often to repeat", () => {
    const onClose = vi.fn();
    render(new TreeDrag(), onClose);
    const prompt = document.body.appendChild(document.createElement("div"));
    prompt.className = "planner-drop-prompt";
    key(target(), "Escape");
    prompt.remove();
    expect(onClose).not.toHaveBeenCalled();
  });
});

it("the File Manager stays open for an Escape meant for a menu", () => {
  const onClose = vi.fn();
  renderFileManager(new TreeDrag(), onClose);
  const menu = document.body.appendChild(document.createElement("div"));
  menu.setAttribute("role", "menu");
  key(menu, "Escape");
  menu.remove();
  expect(onClose).not.toHaveBeenCalled();
});

describe("a Project or Folder planned for today", () => {
  const collection = {
    id: "c1", kind: "group" as const, targetId: "g1", name: "Notes", available: true,
    visibleFilePaths: ["/l/a.md"], alreadyPlannedPaths: [], remainingCount: 0, rawIndex: 0,
  };
  const render = () => {
    const onRemove = vi.fn();
    act(() => mounted.root.render(<TodayList {...todayProps(new TreeDrag(), () => {})} collections={[collection]} onRemoveCollection={onRemove} />));
    return { head: () => q("[aria-expanded]"), remove: () => q("button[aria-label='Remove Notes from Planner']"), onRemove };
  };

  it.each(["Enter", " "])("folds and unfolds from its header with %j", (name) => {
    const { head } = render();
    key(head(), name);
    expect(head().getAttribute("aria-expanded")).toBe("false");
    key(head(), name);
    expect(head().getAttribute("aria-expanded")).toBe("true");
  });

  it.each(["Enter", " "])("leaves %j on its remove button to the button, which removes it without folding", (name) => {
    const { head, remove, onRemove } = render();
    const event = key(remove(), name);
    expect(event.defaultPrevented).toBe(false);
    expect(head().getAttribute("aria-expanded")).toBe("true");
    act(() => remove().click());
    expect(onRemove).toHaveBeenCalledTimes(1);
    expect(head().getAttribute("aria-expanded")).toBe("true");
  });
});

describe("keys on today's documents", () => {
  // Wednesday 16 December 2026 in the planner's zone, with three documents planned.
  function render() {
    const planned = ["/l/a.md", "/l/b.md", "/l/c.md"];
    const opened: string[] = [];
    const today = new TodayService({
      settings: createStateCell<Record<string, unknown>>({
        plannerAssignments: WEEKDAYS.map((day) => ({ day, filePaths: day === "Wednesday" ? planned : [], plannerTasks: [], boardColumns: [] })),
        weeklyPlannerData: {}, repeatingPlannerFiles: [], repeatingPlannerCollections: [], rolloverPlannerFiles: [],
        calendarMode: false, firstDay: "Monday", calendarTimezone: "UTC",
      }),
      updateSettings() {},
      documents: { requestDocumentActivation: async (request: { path: string }) => (opened.push(request.path), { status: "activated" }) } as never,
      showEditor() {},
      now: () => Date.UTC(2026, 11, 16, 12, 0),
    });
    act(() => mounted.root.render(<TodayList {...todayProps(new TreeDrag(), () => {})} today={today} paths={today.files()} />));
    const row = (path: string) => q(`[data-today-path="${path}"]`);
    const selected = () => [...mounted.host.querySelectorAll("[role='option'][aria-selected='true']")].map((r) => r.getAttribute("data-today-path"));
    return { row, selected, opened };
  }

  it("Space alone toggles a document in the selection and opens nothing", () => {
    const { row, selected, opened } = render();
    key(row("/l/a.md"), " ");
    key(row("/l/c.md"), " ");
    expect(selected()).toEqual(["/l/a.md", "/l/c.md"]);
    key(row("/l/a.md"), " ");
    expect(selected()).toEqual(["/l/c.md"]);
    expect(opened).toEqual([]);
  });

  it("Enter acts as a click with its modifiers", () => {
    const { row, selected, opened } = render();
    key(row("/l/a.md"), "Enter", { ctrlKey: true });
    key(row("/l/c.md"), "Enter", { shiftKey: true });
    expect(selected()).toEqual(["/l/a.md", "/l/b.md", "/l/c.md"]);
    expect(opened).toEqual([]);
    key(row("/l/b.md"), "Enter");
    expect(selected()).toEqual(["/l/b.md"]);
    expect(opened).toEqual(["/l/b.md"]);
  });

  it("the arrows move the selection and the focus, stopping at the ends", () => {
    const { row, selected } = render();
    key(row("/l/b.md"), "ArrowDown");
    expect(selected()).toEqual(["/l/c.md"]);
    expect(document.activeElement).toBe(row("/l/c.md"));
    key(row("/l/c.md"), "ArrowDown");
    expect(selected()).toEqual(["/l/c.md"]);
    key(row("/l/c.md"), "ArrowUp");
    key(row("/l/b.md"), "ArrowUp");
    expect(selected()).toEqual(["/l/a.md"]);
    expect(document.activeElement).toBe(row("/l/a.md"));
  });
});

describe("the row of a dragged document", () => {
  const paths = ["/l/a.md", "/l/b.md"];
  const lists = [
    ["Next", (drag: TreeDrag) => <NextList controller={controllerStub()} drag={drag} paths={paths} activeFile={null} dropIndex={null} onOpenFileManager={() => {}} />],
    ["Today", (drag: TreeDrag) => <TodayList {...todayProps(drag, () => {})} paths={paths} />],
    ["Favorites", (drag: TreeDrag) => <DocumentList list="favorites" heading="Favorites" paths={paths} activeFile={null} onOpen={() => {}} reorder={{ drag, list: "favorites", dropIndex: null }} />],
    ["Recent", (drag: TreeDrag) => <DocumentList list="recent" heading="Recent" paths={paths} activeFile={null} onOpen={() => {}} drag={drag} />],
  ] as const;

  it.each(lists)("is marked in %s once the drag is under way, and only that row", (_list, list) => {
    const drag = new TreeDrag();
    act(() => mounted.root.render(list(drag)));
    const marked = () => [...mounted.host.querySelectorAll<HTMLElement>(".sidebar-list__row--dragging")].map((row) => row.dataset.listPath);
    act(() => drag.press("/l/b.md", "file", { x: 0, y: 0 }));
    expect(marked()).toEqual([]);
    act(() => void drag.move({ x: 0, y: 40 }, null));
    expect(marked()).toEqual(["/l/b.md"]);
    act(() => void drag.release());
    expect(marked()).toEqual([]);
  });
});

describe("Today's heading", () => {
  it("names the day and builds no date formatter when the list is drawn again", () => {
    const props = todayProps(new TreeDrag(), () => {});
    act(() => mounted.root.render(<TodayList {...props} />));
    const [year, month, day] = props.today.dayKey().split("-").map(Number) as [number, number, number];
    const label = new Intl.DateTimeFormat(undefined, { weekday: "long", month: "long", day: "numeric" }).format(new Date(year, month - 1, day));
    expect(q(".sidebar-list__heading").textContent).toBe(label);
    const formatters = vi.spyOn(Intl, "DateTimeFormat");
    const dates = vi.spyOn(Date.prototype, "toLocaleDateString");
    try {
      for (let i = 0; i < 3; i++) act(() => mounted.root.render(<TodayList {...props} paths={[`/l/${i}.md`]} />));
      expect(q(".sidebar-list__heading").textContent).toBe(label);
      expect([formatters.mock.calls.length, dates.mock.calls.length]).toEqual([0, 0]);
    } finally {
      formatters.mockRestore();
      dates.mockRestore();
    }
  });
});
