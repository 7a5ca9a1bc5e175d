import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ReorderableToolbarAreas, SidebarTabStrip } from "../../src/ui";
import { click, key, mount, pointer, setBox, type Mounted } from "./dom";

let mounted: Mounted | undefined;
beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
  vi.useRealTimers();
  document.body.className = "";
});

describe("reorderable toolbar areas", () => {
  const ids = ["editor", "planner", "board", "browser"] as const;
  const setup = () => {
    const onReorder = vi.fn();
    mounted = mount(
      <ReorderableToolbarAreas
        order={ids}
        onReorder={onReorder}
        renderArea={(id) => (
          <button type="button" data-file-drop-mode={id === "browser" ? undefined : id}>
            {id}
          </button>
        )}
      />,
    );
    const areas = [...mounted.host.querySelectorAll<HTMLElement>(".toolbar-reorderable-area")];
    areas.forEach((area, at) => setBox(area, { left: at * 100, top: 0, width: 100, height: 30 }));
    const button = (id: string) => mounted!.host.querySelector<HTMLElement>(`[data-reorder-area=${id}] button`)!;
    return { onReorder, areas, button };
  };

  it.each([
    ["editor onto board", "editor", 250, ["planner", "board", "editor", "browser"]],
    ["board onto editor", "board", 50, ["board", "editor", "planner", "browser"]],
    ["planner onto browser", "planner", 350, ["editor", "board", "browser", "planner"]],
  ])("moves %s", (_, from, x, expected) => {
    const { onReorder, areas, button } = setup();
    const start = ids.indexOf(from as (typeof ids)[number]) * 100 + 50;
    pointer(button(from), "pointerdown", { x: start, y: 10 });
    pointer(window, "pointermove", { x, y: 10 });
    expect(areas.filter((area) => area.classList.contains("reorder-target")).map((area) => area.dataset.reorderArea)).toEqual([
      ids[Math.floor(x / 100)],
    ]);
    pointer(window, "pointerup", { x, y: 10 });
    expect(onReorder).toHaveBeenCalledWith(expected);
    // The click that ends the drag does not act.
    const clicked = vi.fn();
    button(from).addEventListener("click", clicked);
    click(button(from));
    expect(clicked).not.toHaveBeenCalled();
  });

  it.each([
    ["a move under 5 pixels", "editor", 104, "pointerup"],
    ["a press on an area without a drop mode", "browser", 50, "pointerup"],
    ["a cancelled pointer", "editor", 250, "pointercancel"],
    ["a window blur", "editor", 250, "blur"],
  ])("reports nothing after %s", (_, from, x, end) => {
    const { onReorder, button } = setup();
    const start = ids.indexOf(from as (typeof ids)[number]) * 100 + 100;
    pointer(button(from), "pointerdown", { x: start, y: 10 });
    pointer(window, "pointermove", { x, y: 10 });
    if (end === "blur") act(() => void window.dispatchEvent(new FocusEvent("blur")));
    else pointer(window, end, { x, y: 10 });
    pointer(window, "pointerup", { x, y: 10 });
    expect(onReorder).not.toHaveBeenCalled();
  });
});

describe("sidebar tab strip", () => {
  const tabs = ["next", "groups", "recent"];
  const labels = { next: "Next", groups: "Groups", recent: "Recent" };
  const setup = (props: Partial<Parameters<typeof SidebarTabStrip>[0]> = {}) => {
    const onTabClick = vi.fn();
    const onReorder = vi.fn();
    mounted = mount(<SidebarTabStrip tabs={tabs} labels={labels} activeTabs={["next"]} onTabClick={onTabClick} onReorder={onReorder} {...props} />);
    const strip = mounted.host.querySelector<HTMLElement>(".sidebar-tabs")!;
    setBox(strip, { left: 0, top: 0, width: 300, height: 30 });
    [...strip.querySelectorAll(".tab-with-add")].forEach((tab, at) => setBox(tab, { left: at * 100 + 5, top: 0, width: 90, height: 30 }));
    const tab = (id: string) => [...strip.querySelectorAll<HTMLElement>(".sidebar-tab")].find((node) => node.textContent === labels[id as keyof typeof labels])!;
    const drag = (id: string, dx: number) => {
      const x = tabs.indexOf(id) * 100 + 50;
      pointer(tab(id), "pointerdown", { x });
      pointer(window, "pointermove", { x: x + dx });
      pointer(window, "pointerup", { x: x + dx });
      click(tab(id));
    };
    return { strip, tab, drag, onTabClick, onReorder };
  };

  it("selects a tab dragged by 3 pixels but not one dragged by 10", () => {
    const { drag, onTabClick } = setup();
    drag("groups", 3);
    expect(onTabClick).toHaveBeenCalledTimes(1);
    drag("groups", 10);
    expect(onTabClick).toHaveBeenCalledTimes(1);
    act(() => vi.advanceTimersByTime(200));
    drag("groups", 0);
    expect(onTabClick).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["onto the next tab's centre", "next", 100, ["groups", "next", "recent"]],
    ["past both centres", "next", 210, ["groups", "recent", "next"]],
    ["back before the first", "recent", -200, ["recent", "next", "groups"]],
    ["beyond the strip, clamped", "next", 900, ["groups", "recent", "next"]],
  ])("reports the new order after the slide when dragged %s", (_, id, dx, expected) => {
    const { drag, onReorder, strip } = setup();
    drag(id, dx);
    expect(document.body.classList.contains("sidebar-tabs-dragging")).toBe(true);
    expect(strip.classList.contains("sidebar-tabs--reordering")).toBe(true);
    expect(onReorder).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(160));
    expect(onReorder).toHaveBeenCalledWith(expected);
    expect(document.body.classList.contains("sidebar-tabs-dragging")).toBe(false);
  });

  it("shifts the tabs in between by the dragged width plus the gap", () => {
    const { tab, strip } = setup();
    pointer(tab("next"), "pointerdown", { x: 50 });
    pointer(window, "pointermove", { x: 200 });
    const shifts = () => [...strip.querySelectorAll<HTMLElement>(".tab-with-add")].map((node) => node.style.transform);
    expect(shifts()).toEqual(["translateX(150px)", "translateX(-100px)", "translateX(0px)"]);
    pointer(window, "pointermove", { x: 900 });
    expect(shifts()).toEqual(["translateX(205px)", "translateX(-100px)", "translateX(-100px)"]);
    expect(strip.querySelector(".tab-with-add--dragging .sidebar-tab")!.textContent).toBe("Next");
  });

  it("Escape cancels a drag before other handlers see it", () => {
    const { tab, onReorder } = setup();
    const outer = vi.fn();
    document.addEventListener("keydown", outer);
    pointer(tab("next"), "pointerdown", { x: 50 });
    pointer(window, "pointermove", { x: 260 });
    key(document.body, "Escape");
    document.removeEventListener("keydown", outer);
    pointer(window, "pointerup", { x: 260 });
    act(() => vi.advanceTimersByTime(500));
    expect(outer).not.toHaveBeenCalled();
    expect(onReorder).not.toHaveBeenCalled();
  });

  it("does not drag a single tab", () => {
    const onReorder = vi.fn();
    mounted = mount(<SidebarTabStrip tabs={["next"]} labels={labels} activeTabs={[]} onTabClick={() => {}} onReorder={onReorder} />);
    expect(mounted.host.querySelector(".sidebar-tabs--single")).not.toBeNull();
  });

  it("opens an add menu that runs an item and closes on a press outside or Escape", () => {
    const item = vi.fn();
    const { strip } = setup({ addButton: { tabId: "groups", title: "New group", onClick: () => {}, menuItems: [{ label: "Group", onClick: item }] } });
    const add = strip.querySelector<HTMLElement>(".tab-add-btn")!;
    expect(add.getAttribute("aria-label")).toBe("New group");
    click(add);
    click(strip.querySelector<HTMLElement>(".tab-add-menu .context-menu-item")!);
    expect(item).toHaveBeenCalledOnce();
    click(add);
    pointer(document.body, "pointerdown");
    expect(strip.querySelector(".tab-add-menu")).toBeNull();
    click(add);
    key(document.body, "Escape");
    expect(strip.querySelector(".tab-add-menu")).toBeNull();
  });

  it("reports a right click on a tab at the pointer, and keeps the page's own menu away", () => {
    const onTabContextMenu = vi.fn();
    const { tab } = setup({ onTabContextMenu });
    const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 130, clientY: 12 });
    act(() => void tab("groups").dispatchEvent(event));
    expect(onTabContextMenu).toHaveBeenCalledWith("groups", { x: 130, y: 12 });
    expect(event.defaultPrevented).toBe(true);
  });

  it("moves through the add menu with the keyboard and gives focus back to its button on Escape", () => {
    const second = vi.fn();
    const { strip } = setup({ addButton: { tabId: "groups", menuItems: [{ label: "Group", onClick: () => {} }, { label: "Folder", onClick: second }] } });
    const add = strip.querySelector<HTMLElement>(".tab-add-btn")!;
    act(() => add.focus());
    click(add);
    const items = () => [...strip.querySelectorAll<HTMLElement>(".tab-add-menu .context-menu-item")];
    expect(document.activeElement).toBe(items()[0]);
    key(document.activeElement!, "ArrowDown");
    expect(document.activeElement).toBe(items()[1]);
    key(document.activeElement!, "Enter");
    expect(second).toHaveBeenCalledOnce();
    expect(document.activeElement).toBe(add);
    click(add);
    key(document.activeElement!, "Escape");
    expect(strip.querySelector(".tab-add-menu")).toBeNull();
    expect(document.activeElement).toBe(add);
  });

  it("labels an add button without a title \"Add\"", () => {
    const onClick = vi.fn();
    const { strip } = setup({ addButtons: [{ tabId: "recent", onClick }] });
    click(strip.querySelector<HTMLElement>(".tab-add-btn[aria-label=Add]")!);
    expect(onClick).toHaveBeenCalledOnce();
  });
});
