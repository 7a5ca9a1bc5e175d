import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { rootPerTest } from "../../ui/dom";
import { ProjectsPicker, type ProjectsPickerProps } from "../../../src/views/projectsPicker";

const mounted = rootPerTest();

const PROJECTS = [
  { id: "a", name: "Alpha", hasOverview: true },
  { id: "b", name: "Beta" },
  { id: "c", name: "Gamma" },
];

function render(overrides: Partial<ProjectsPickerProps> = {}): ProjectsPickerProps {
  const props: ProjectsPickerProps = {
    projects: PROJECTS,
    shortcuts: [],
    hiddenTools: () => [],
    onHiddenTools: vi.fn(),
    activeIds: [],
    combineMode: "or",
    tabLimit: 0,
    recentFirst: false,
    views: [],
    organized: true,
    manage: true,
    onManage: vi.fn(),
    onSelect: vi.fn(),
    onSettings: vi.fn(),
    onCreate: vi.fn(async () => true),
    onRename: vi.fn(async () => true),
    onDelete: vi.fn(async () => true),
    newId: () => "v",
    onAddToPlanner: vi.fn(),
    onOpenOverview: vi.fn(),
    onReorder: vi.fn(),
    sidebarSettings: (project) => <p className="sections">{`sections of ${project.name}`}</p>,
    ...overrides,
  };
  act(() => mounted.root.render(<ProjectsPicker {...props} />));
  return props;
}

const button = (label: string, scope: ParentNode = mounted.host) =>
  [...scope.querySelectorAll("button")].find((b) => b.getAttribute("aria-label") === label || b.textContent === label) ?? null;
const row = (id: string) => mounted.host.querySelector(`[data-project-id="${id}"]`)!;
const pointer = (target: Element, type: string, clientY: number) =>
  act(() => void target.dispatchEvent(new MouseEvent(type, { bubbles: true, button: 0, clientY })));

describe("the Projects picker's rows", () => {
  it("offers the overview only for a Project that has one, and each Project's sidebar tab settings", () => {
    const props = render();
    expect(button("Open Overview", row("a"))).not.toBeNull();
    expect(button("Open Overview", row("b"))).toBeNull();
    act(() => button("Open Overview", row("a"))!.click());
    expect(props.onOpenOverview).toHaveBeenCalledWith("a");
    act(() => button("Sidebar", row("b"))!.click());
    expect(row("b").querySelector('[aria-label="Sidebar tab"]')?.textContent).toBe("Sidebar tabsections of Beta");
  });

  it.each([true, false])("opens the Add-to-Planner menu under a Project's button (manage mode %s)", (manage) => {
    const props = render({ manage });
    act(() => button("Add Beta to Planner", row("b"))!.click());
    expect(props.onAddToPlanner).toHaveBeenCalledWith(PROJECTS[1], { x: 0, y: 0 });
  });

  it("reorders by a grip dragged past the rows' middles, and ignores a press that moves less than the threshold", () => {
    const props = render();
    ["a", "b", "c"].forEach((id, i) => {
      row(id).getBoundingClientRect = () => ({ top: i * 20, height: 20 }) as DOMRect;
    });
    const grip = row("a").querySelector('[aria-label="Reorder Alpha"]')!;
    pointer(grip, "pointerdown", 10);
    pointer(grip, "pointermove", 14);
    pointer(grip, "pointerup", 14);
    expect(props.onReorder).not.toHaveBeenCalled();
    pointer(grip, "pointerdown", 10);
    pointer(grip, "pointermove", 45);
    expect(row("c").className).toContain("projects-picker__row--drop-before");
    pointer(grip, "pointerup", 45);
    expect(props.onReorder).toHaveBeenCalledWith(["b", "a", "c"]);
  });

  it("reorders a quick drag whose moves and release all arrive before the picker renders again", () => {
    const props = render();
    ["a", "b", "c"].forEach((id, i) => {
      row(id).getBoundingClientRect = () => ({ top: i * 20, height: 20 }) as DOMRect;
    });
    const grip = row("c").querySelector('[aria-label="Reorder Gamma"]')!;
    const send = (type: string, clientY: number) => grip.dispatchEvent(new MouseEvent(type, { bubbles: true, button: 0, clientY }));
    act(() => {
      send("pointerdown", 50);
      send("pointermove", 46);
      send("pointermove", 2);
      send("pointerup", 2);
    });
    expect(props.onReorder).toHaveBeenCalledWith(["c", "a", "b"]);
  });

  it("keeps a name whose creation failed selected, and shows the operation's refusal under the list", async () => {
    render({ manage: false, onCreate: vi.fn(async () => false) });
    act(() => button("Add project")!.click());
    const input = mounted.host.querySelector<HTMLInputElement>('input[aria-label="Project name"]')!;
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, "Delta");
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await act(async () => button("Create project")!.click());
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 5]);
    expect(mounted.host.querySelector('[role="alert"]')).toBeNull();
    render({ manage: false, error: "A Project folder with that name already exists." });
    expect(mounted.host.querySelector('[role="alert"]')?.textContent).toBe("A Project folder with that name already exists.");
  });
});
