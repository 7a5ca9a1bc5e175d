import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  RightPanelViewGroups,
  groupPlaceholderHeight,
  reorderedIds,
  type PanelGroup,
  type PanelGroupActions,
  type RightPanelViewGroupsProps,
} from "../../../src/views/panelGroups";
import { NearnessObserver } from "../fakeObservers";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

describe("group layout", () => {
  it.each([
    ["tasks", 3, ["", "Later"], 34 + 20 + 3 * 34],
    ["notes", 2, ["A", "B"], 34 + 40 + 2 * 62],
    ["resources", 4, [""], 34 + 4 * 50],
  ] as const)("a %s placeholder of %i items", (area, count, names, height) =>
    expect(groupPlaceholderHeight(area, count, names.map((name) => ({ name })))).toBe(height),
  );

  const pair = new Map([
    ["b", "g1"],
    ["c", "g1"],
  ]);
  it.each([
    { name: "moves an item down", ids: ["a", "b", "c", "d"], dragged: "a", slot: 4, groups: new Map(), expected: ["b", "c", "d", "a"] },
    { name: "moves an item up", ids: ["a", "b", "c", "d"], dragged: "d", slot: 1, groups: new Map(), expected: ["a", "d", "b", "c"] },
    { name: "puts an item dropped inside a pair after the pair", ids: ["a", "b", "c", "d"], dragged: "d", slot: 2, groups: pair, expected: null },
    { name: "moves past the pair from above", ids: ["a", "b", "c", "d"], dragged: "a", slot: 2, groups: pair, expected: ["b", "c", "a", "d"] },
    { name: "moves past the pair from below", ids: ["x", "b", "c", "d"], dragged: "d", slot: 2, groups: pair, expected: null },
    { name: "lands before the pair", ids: ["a", "b", "c", "d"], dragged: "d", slot: 1, groups: pair, expected: ["a", "d", "b", "c"] },
    { name: "does nothing on its own place", ids: ["a", "b", "c"], dragged: "b", slot: 1, groups: new Map(), expected: null },
    { name: "does nothing right after itself", ids: ["a", "b", "c"], dragged: "b", slot: 2, groups: new Map(), expected: null },
  ])("$name", ({ ids, dragged, slot, groups, expected }) => {
    expect(reorderedIds(ids, groups, dragged, slot)).toEqual(expected);
  });
});


describe("the groups", () => {
  let host: HTMLDivElement;
  let root: Root;
  let actions: { [K in keyof PanelGroupActions]: ReturnType<typeof vi.fn> };
  let onBusyChange: ReturnType<typeof vi.fn<(busy: boolean) => void>>;

  beforeEach(() => {
    vi.stubGlobal("IntersectionObserver", NearnessObserver);
    host = document.body.appendChild(document.createElement("div"));
    host.style.overflowY = "auto";
    root = createRoot(host);
    actions = {
      reorder: vi.fn(),
      editTask: vi.fn(),
      editNote: vi.fn(),
      renameResource: vi.fn(),
      toggleTask: vi.fn(),
      trash: vi.fn(),
      openResource: vi.fn(),
      showResourceInFinder: vi.fn(),
    };
    onBusyChange = vi.fn();
  });
  afterEach(() => {
    act(() => root.unmount());
    host.remove();
    vi.unstubAllGlobals();
  });

  const taskGroup = (path: string, ids: string[], extra: Record<string, string> = {}): PanelGroup => ({
    path,
    count: ids.length,
    sections: [{ id: "s", name: "", items: ids.map((id) => ({ id, content: `task ${id}`, completed: false, ...(extra[id] ? { groupId: extra[id] } : {}) })) }],
  });
  const render = (props: Partial<RightPanelViewGroupsProps>) =>
    act(() =>
      root.render(
        <RightPanelViewGroups
          area="tasks"
          groups={[]}
          files={[]}
          actions={actions as unknown as PanelGroupActions}
          onOpenFile={vi.fn()}
          taskOrder="oldest"
          taskViewMode="compact"
          resourceClickAction="open"
          onBusyChange={onBusyChange}
          formatNote={(text) => text}
          renderResourceIcon={() => null}
          {...props}
        />,
      ),
    );
  const item = (id: string) => host.querySelector<HTMLElement>(`[data-item-id="${id}"]`)!;
  const key = (target: Element, name: string) => act(() => void target.dispatchEvent(new KeyboardEvent("keydown", { key: name, bubbles: true })));

  it("draws the first 12 of 500 groups and the rest as placeholders until they come near", () => {
    const groups = Array.from({ length: 500 }, (_, i) => taskGroup(`/p/f${i}.md`, ["a", "b"]));
    render({ groups });
    expect(host.querySelectorAll(".panel-group__header")).toHaveLength(12);
    expect(host.querySelector<HTMLElement>(".panel-group__placeholder")!.style.height).toBe(`${34 + 2 * 34}px`);
    NearnessObserver.current!.show(["/p/f300.md"], "groupPath");
    NearnessObserver.current!.show([], "groupPath");
    expect(host.querySelectorAll(".panel-group__header")).toHaveLength(13);
    expect(host.querySelector('[data-group-path="/p/f300.md"] .panel-group__header')).not.toBeNull();
  });

  it("draws the last 6 groups of those above the active file", () => {
    const groups = Array.from({ length: 20 }, (_, i) => taskGroup(`/p/f${i}.md`, ["a"]));
    render({ groups, part: "before" });
    const drawn = [...host.querySelectorAll(".panel-group__header")].map((header) => header.closest<HTMLElement>("[data-group-path]")!.dataset.groupPath);
    expect(drawn).toEqual(Array.from({ length: 6 }, (_, i) => `/p/f${14 + i}.md`));
  });

  it("saves a task edited in place when Escape ends it, and tells the host it is busy meanwhile", () => {
    render({ groups: [taskGroup("/p/a.md", ["t1"])] });
    act(() => void item("t1").querySelector(".panel-group-item__text")!.dispatchEvent(new MouseEvent("dblclick", { bubbles: true })));
    expect(onBusyChange).toHaveBeenLastCalledWith(true);
    const field = item("t1").querySelector("input:not([type=checkbox])") as HTMLInputElement;
    field.value = "task renamed";
    key(field, "Escape");
    expect(actions.editTask).toHaveBeenCalledWith("/p/a.md", "t1", "task renamed");
    expect(onBusyChange).toHaveBeenLastCalledWith(false);
  });

  it("keeps a note unchanged when its text is cleared", () => {
    const group: PanelGroup = { path: "/p/a.md", count: 1, sections: [{ id: "s", name: "Ideas", items: [{ id: "n1", title: "Old", content: "body" }] }] };
    render({ area: "notes", groups: [group] });
    act(() => void item("n1").querySelector(".panel-group-item__note")!.dispatchEvent(new MouseEvent("dblclick", { bubbles: true })));
    const field = item("n1").querySelector("textarea")!;
    field.value = "  ";
    act(() => field.blur());
    act(() => void field.dispatchEvent(new FocusEvent("focusout", { bubbles: true })));
    expect(actions.editNote).not.toHaveBeenCalled();
    expect(host.textContent).toContain("Ideas");
  });

  it("offers the resource entries in its context menu", () => {
    const group: PanelGroup = {
      path: "/p/a.md",
      count: 2,
      sections: [{ id: "s", name: "", items: [{ id: "r1", title: "Spec", type: "file", url: "/x/spec.pdf" }, { id: "r2", title: "Ann", type: "contact", url: "addressbook://1" }] }],
    };
    render({ area: "resources", groups: [group] });
    expect(item("r2").textContent).toContain("Contact");
    const entries = (id: string) => {
      act(() => void item(id).dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, clientX: 5, clientY: 5 })));
      const labels = [...document.querySelectorAll('[role="menu"] .context-menu-item')].map((entry) => entry.textContent);
      key(document.querySelector('[role="menu"]')!, "Escape");
      return labels;
    };
    expect(entries("r1")).toEqual(["Open", "Show in file manager", "Rename", "Open a.md", "Delete"]);
    expect(entries("r2")).toEqual(["Open", "Rename", "Open a.md", "Delete"]);
    act(() => item("r1").click());
    expect(actions.openResource).toHaveBeenCalledWith("/p/a.md", expect.objectContaining({ id: "r1" }), false);
  });

  it("offers Reference in chat for a resource when the host can reference, never for an imported placeholder", () => {
    const group: PanelGroup = {
      path: "/p/a.md",
      count: 2,
      sections: [{ id: "s", name: "", items: [{ id: "r1", title: "Spec", type: "file", url: "/x/spec.pdf" }, { id: "r2", title: "Old", type: "file", url: "/old/x.pdf", ghost: { originalPath: "/old/x.pdf" } }] }],
    };
    const referenceInChat = vi.fn();
    render({ area: "resources", groups: [group], actions: { ...actions, referenceInChat } as unknown as PanelGroupActions });
    const menuOf = (id: string) => {
      act(() => void item(id).dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, clientX: 5, clientY: 5 })));
      return [...document.querySelectorAll<HTMLElement>('[role="menu"] .context-menu-item')];
    };
    expect(menuOf("r2").map((entry) => entry.textContent)).toEqual(["Open", "Rename", "Open a.md", "Delete"]);
    key(document.querySelector('[role="menu"]')!, "Escape");
    const entries = menuOf("r1");
    expect(entries.map((entry) => entry.textContent)).toEqual(["Open", "Reference in chat", "Show in file manager", "Rename", "Open a.md", "Delete"]);
    act(() => entries[1]!.click());
    expect(referenceInChat).toHaveBeenCalledWith("/p/a.md", expect.objectContaining({ id: "r1", url: "/x/spec.pdf" }));
    expect(document.querySelector('[role="menu"]')).toBeNull();
  });

  it("reorders by dragging within a section, in stored order when the newest are shown first", () => {
    const group = taskGroup("/p/a.md", ["c", "b", "a"]);
    render({ groups: [group], files: [{ path: "/p/a.md", data: { tasks: group.sections[0]!.items } }], taskOrder: "newest" });
    const list = host.querySelector(".panel-group__items")!;
    const rows = [...list.querySelectorAll<HTMLElement>("[data-item-id]")];
    rows.forEach((row, i) => (row.getBoundingClientRect = () => ({ top: i * 30, height: 30, bottom: i * 30 + 30, left: 0, right: 100, width: 100, x: 0, y: i * 30, toJSON() {} })));
    list.getBoundingClientRect = () => ({ top: 0, height: 90, bottom: 90, left: 0, right: 100, width: 100, x: 0, y: 0, toJSON() {} });
    const pointer = (type: string, y: number) => new PointerEvent(type, { bubbles: true, button: 0, clientX: 10, clientY: y });
    act(() => void rows[0]!.dispatchEvent(pointer("pointerdown", 5)));
    act(() => void window.dispatchEvent(pointer("pointermove", 85)));
    act(() => void window.dispatchEvent(pointer("pointerup", 85)));
    // Shown c, b, a → b, a, c; stored oldest first: c, a, b.
    expect(actions.reorder).toHaveBeenCalledWith("tasks", "/p/a.md", ["c", "a", "b"]);
  });

  it("does not start a drag from a task held in a group of two", () => {
    const group = taskGroup("/p/a.md", ["a", "b", "c"], { a: "g", b: "g" });
    render({ groups: [group], files: [{ path: "/p/a.md", data: { tasks: group.sections[0]!.items } }] });
    const pointer = (type: string, y: number) => new PointerEvent(type, { bubbles: true, button: 0, clientX: 10, clientY: y });
    act(() => void item("a").dispatchEvent(pointer("pointerdown", 5)));
    act(() => void window.dispatchEvent(pointer("pointermove", 85)));
    act(() => void window.dispatchEvent(pointer("pointerup", 85)));
    expect(actions.reorder).not.toHaveBeenCalled();
  });

  // Which keys end a field being edited in place, by the area's kind of field.
  it.each([
    ["tasks", { key: "Enter" }, true],
    ["tasks", { key: "Enter", shiftKey: true }, false],
    ["resources", { key: "Enter" }, true],
    ["resources", { key: "Enter", shiftKey: true }, true],
    ["notes", { key: "Enter" }, false],
    ["notes", { key: "Enter", ctrlKey: true }, true],
    ["notes", { key: "Escape" }, true],
  ] as const)("in %s, %o ends the field", async (area, press, ends) => {
    // A drag that an earlier case ended swallows the click right after it.
    await new Promise((resolve) => setTimeout(resolve, 0));
    const items = { tasks: { id: "i", content: "old", completed: false }, notes: { id: "i", title: "old", content: "" }, resources: { id: "i", title: "old", type: "file", url: "/x/old.pdf" } };
    render({ area, groups: [{ path: "/p/a.md", count: 1, sections: [{ id: "s", name: "", items: [items[area]] }] }] });
    // A resource's title is edited from its menu: a double-click may open it.
    if (area === "resources") {
      act(() => void item("i").dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, clientX: 5, clientY: 5 })));
      const rename = [...document.querySelectorAll<HTMLElement>('[role="menu"] .context-menu-item')].find((entry) => entry.textContent === "Rename")!;
      act(() => rename.click());
    } else act(() => void item("i").querySelector(".panel-group-item__text, .panel-group-item__note")!.dispatchEvent(new MouseEvent("dblclick", { bubbles: true })));
    const field = item("i").querySelector<HTMLInputElement>("input:not([type=checkbox]), textarea")!;
    field.value = "new";
    act(() => void field.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, ...press })));
    const saved = { tasks: actions.editTask, notes: actions.editNote, resources: actions.renameResource }[area];
    expect(saved.mock.calls).toEqual(ends ? [["/p/a.md", "i", "new"]] : []);
  });
});
