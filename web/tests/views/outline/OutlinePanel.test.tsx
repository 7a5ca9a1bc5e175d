import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { OutlinePanel, type OutlinePanelProps } from "../../../src/views/outline";
import { click, key, mount, pointer, setBox, setWindowSize, type Mounted } from "../../ui/dom";

let mounted: Mounted | undefined;
beforeEach(() => setWindowSize(1000, 800));
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
});

const pages = [
  { id: "p1", name: "Intro" },
  { id: "p2", name: "Body" },
  { id: "p3", name: "End" },
];
const paged: Pick<OutlinePanelProps, "headings" | "markers" | "editorSections"> = {
  headings: [
    { level: 2, text: "Loose", pos: 5 },
    { level: 3, text: "Loose detail", pos: 7 },
    { level: 1, text: "Welcome", pos: 15 },
    { level: 2, text: "Goals", pos: 20 },
    { level: 1, text: "Main", pos: 40 },
  ],
  markers: [
    { id: "u1", kind: "unpaged", pos: 0, end: 3, rangeEnd: 3 },
    { id: "u2", kind: "unpaged", pos: 4, end: 9, rangeEnd: 9 },
    { id: "p1", kind: "page", pos: 10, end: 11, rangeEnd: 30 },
    { id: "p2", kind: "page", pos: 30, end: 31, rangeEnd: 50 },
    { id: "p3", kind: "page", pos: 50, end: 51, rangeEnd: 70 },
  ],
  editorSections: pages,
};

function render(overrides: Partial<OutlinePanelProps> = {}) {
  const props: OutlinePanelProps = {
    headings: [],
    markers: [],
    editorSections: [],
    activeSectionId: null,
    pagesEnabled: false,
    onScrollToPos: vi.fn(),
    onSelectSection: vi.fn(),
    onAddSection: vi.fn(),
    onRenameSection: vi.fn(),
    onDeleteSection: vi.fn(),
    onReorderSections: vi.fn(),
    onMoveUnpagedBundle: vi.fn(),
    onClose: vi.fn(),
    ...overrides,
  };
  mounted = mount(<OutlinePanel {...props} />);
  return props;
}

const host = () => mounted!.host;
const byText = (selector: string, text: string) => [...host().querySelectorAll<HTMLElement>(selector)].find((node) => node.textContent === text)!;
const rows = () => [...host().querySelectorAll<HTMLElement>(".outline-page-row")];
const typeInto = (input: HTMLInputElement, value: string) =>
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });

describe("outline without pages", () => {
  it("says so when there are no headings, and closes", () => {
    const props = render();
    expect(host().textContent).toContain("No headings");
    click(host().querySelector("[aria-label='Close outline']")!);
    expect(props.onClose).toHaveBeenCalledOnce();
  });

  it("indents each heading by its level and scrolls to it", () => {
    const props = render({ headings: [{ level: 1, text: "A", pos: 1 }, { level: 3, text: "B", pos: 9 }] });
    const items = [...host().querySelectorAll<HTMLElement>(".outline-heading")];
    expect(items.map((item) => [item.style.paddingLeft, item.textContent])).toEqual([["8px", "H1A"], ["32px", "H3B"]]);
    click(items[1]!);
    expect(props.onScrollToPos).toHaveBeenCalledWith(9);
  });

  it("keeps the rows of headings that typing only moved, and scrolls to where they are now", () => {
    const props = render({ headings: [{ level: 1, text: "A", pos: 1 }, { level: 2, text: "B", pos: 9 }, { level: 2, text: "C", pos: 20 }] });
    const before = [...host().querySelectorAll<HTMLElement>(".outline-heading")];
    // A character typed before B: B and C move on; then C is renamed.
    mounted!.render(<OutlinePanel {...props} headings={[{ level: 1, text: "A", pos: 1 }, { level: 2, text: "B", pos: 10 }, { level: 2, text: "Cd", pos: 22 }]} />);
    const after = [...host().querySelectorAll<HTMLElement>(".outline-heading")];
    expect(after.map((item) => item.textContent)).toEqual(["H1A", "H2B", "H2Cd"]);
    expect(after.map((item, index) => item === before[index])).toEqual([true, true, true]);
    click(after[1]!);
    click(after[2]!);
    expect(vi.mocked(props.onScrollToPos).mock.calls).toEqual([[10], [22]]);
  });
});

describe("outline with pages", () => {
  const renderPaged = (overrides: Partial<OutlinePanelProps> = {}) => render({ ...paged, pagesEnabled: true, ...overrides });

  it("lists unpaged content by its first heading, or as untitled", () => {
    const props = renderPaged();
    expect([...host().querySelectorAll(".outline-bundle")].map((node) => node.textContent)).toEqual(["Untitled content", "Loose"]);
    expect(host().textContent).toContain("Drag into a page");
    // A bundle without headings scrolls to its end.
    pointer(byText(".outline-bundle", "Untitled content"), "pointerdown");
    pointer(window, "pointerup");
    expect(props.onScrollToPos).toHaveBeenCalledWith(3);
  });

  it("expands and collapses a bundle's other headings", () => {
    renderPaged();
    const chevron = host().querySelector<HTMLElement>("[aria-label='Expand Loose']")!;
    click(chevron);
    const detail = byText(".outline-heading", "H3Loose detail");
    expect(detail.style.paddingLeft).toBe("40px");
    expect(chevron.getAttribute("aria-label")).toBe("Collapse Loose");
  });

  it("shows the pages with their headings and highlights the active one", () => {
    renderPaged({ activeSectionId: "p2" });
    expect(rows().map((row) => row.textContent!.replace(/^›/, ""))).toEqual(["Intro", "Body", "End"]);
    expect(rows()[1]!.classList.contains("outline-page-row--active")).toBe(true);
    expect(host().querySelector(".outline-all-pages--active")).toBeNull();
    expect([...host().querySelectorAll(".outline-page-headings")].map((node) => node.textContent)).toEqual(["H1WelcomeH2Goals", "H1Main", ""]);
  });

  it("selects the page of a clicked heading, then scrolls on the next frame", async () => {
    const props = renderPaged();
    click(byText(".outline-heading", "H2Goals"));
    expect(props.onSelectSection).toHaveBeenCalledWith("p1");
    await act(() => new Promise((resolve) => requestAnimationFrame(() => resolve(undefined))));
    expect(props.onScrollToPos).toHaveBeenCalledWith(20);
  });

  it("a press on a page selects it and expands it; Pages shows all", () => {
    const props = renderPaged({ activeSectionId: "p1" });
    click(host().querySelector("[aria-label='Collapse Body']")!);
    expect(host().querySelector("[aria-label='Expand Body']")).not.toBeNull();
    pointer(rows()[1]!, "pointerdown");
    pointer(window, "pointerup");
    expect(props.onSelectSection).toHaveBeenLastCalledWith("p2");
    expect(host().querySelector("[aria-label='Collapse Body']")).not.toBeNull();
    click(byText("button", "Pages"));
    expect(props.onSelectSection).toHaveBeenLastCalledWith(null);
  });

  it("says there are no pages yet unless a page is being added", () => {
    const props = renderPaged({ editorSections: [] });
    expect(host().textContent).toContain("No pages yet");
    click(host().querySelector("[aria-label='Add page']")!);
    expect(host().textContent).not.toContain("No pages yet");
    const input = host().querySelector<HTMLInputElement>("input[placeholder='Page name...']")!;
    typeInto(input, "  Notes ");
    key(input, "Enter");
    expect(props.onAddSection).toHaveBeenCalledWith("Notes");
    expect(host().querySelector("input")).toBeNull();
  });

  it.each([
    ["Escape", "Draft", []],
    ["Enter", "   ", []],
    ["blur", "Draft", []],
  ])("adding a page with %s and %j adds nothing", (keyName, typed, expected) => {
    const props = renderPaged();
    click(host().querySelector("[aria-label='Add page']")!);
    const input = host().querySelector<HTMLInputElement>("input")!;
    typeInto(input, typed);
    if (keyName === "blur") act(() => input.blur());
    else key(input, keyName);
    expect(vi.mocked(props.onAddSection).mock.calls).toEqual(expected);
    expect(host().querySelector("input")).toBeNull();
  });

  it.each([
    ["Enter", " Preface ", [["p1", "Preface"]]],
    ["blur", "Preface", [["p1", "Preface"]]],
    ["Escape", "Preface", []],
    ["Enter", "", []],
  ])("renaming with %s and %j", (keyName, typed, expected) => {
    const props = renderPaged();
    act(() => void byText(".outline-page-name", "Intro").dispatchEvent(new MouseEvent("dblclick", { bubbles: true })));
    const input = host().querySelector<HTMLInputElement>("input")!;
    expect(input.value).toBe("Intro");
    typeInto(input, typed);
    if (keyName === "blur") act(() => input.blur());
    else key(input, keyName);
    expect(vi.mocked(props.onRenameSection).mock.calls).toEqual(expected);
  });

  it.each([
    ["p1", 25, null],
    ["p1", 45, ["p2", "p1", "p3"]],
    ["p1", 200, ["p2", "p3", "p1"]],
    ["p3", 0, ["p3", "p1", "p2"]],
    ["p2", 15, null],
    ["p2", 5, ["p2", "p1", "p3"]],
  ])("dragging %s to y=%d reports %j", (id, y, expected) => {
    const props = renderPaged();
    rows().forEach((row, at) => setBox(row, { left: 0, top: at * 20, width: 200, height: 20 }));
    const from = rows()[pages.findIndex((page) => page.id === id)]!;
    const startY = pages.findIndex((page) => page.id === id) * 20 + 10;
    pointer(from, "pointerdown", { x: 50, y: startY });
    pointer(window, "pointermove", { x: 50, y: y === startY ? y + 5 : y });
    expect(document.body.style.userSelect).toBe("none");
    pointer(window, "pointerup", { x: 50, y });
    expect(document.body.style.userSelect).toBe("");
    const calls = vi.mocked(props.onReorderSections).mock.calls;
    expect(calls).toEqual(expected ? [[expected.map((pageId) => pages.find((page) => page.id === pageId))]] : []);
    expect(props.onSelectSection).not.toHaveBeenCalled();
  });

  it("a sideways move on a page is a press, not a reorder", () => {
    const props = renderPaged();
    rows().forEach((row, at) => setBox(row, { left: 0, top: at * 20, width: 200, height: 20 }));
    pointer(rows()[0]!, "pointerdown", { x: 50, y: 10 });
    pointer(window, "pointermove", { x: 60, y: 12 });
    expect(document.body.style.userSelect).toBe("");
    pointer(window, "pointerup", { x: 60, y: 12 });
    expect(props.onReorderSections).not.toHaveBeenCalled();
    expect(props.onSelectSection).toHaveBeenCalledWith("p1");
  });

  it("Escape cancels a page drag", () => {
    const props = renderPaged();
    rows().forEach((row, at) => setBox(row, { left: 0, top: at * 20, width: 200, height: 20 }));
    pointer(rows()[0]!, "pointerdown", { x: 50, y: 10 });
    pointer(window, "pointermove", { x: 50, y: 200 });
    key(document.body, "Escape");
    pointer(window, "pointerup", { x: 50, y: 200 });
    expect(props.onReorderSections).not.toHaveBeenCalled();
  });

  it("drops an unpaged bundle at the nearest target and keeps the receiving page open", () => {
    const props = renderPaged();
    click(host().querySelector("[aria-label='Collapse Body']")!);
    click(host().querySelector("[aria-label='Collapse Intro']")!);
    pointer(byText(".outline-bundle", "Loose"), "pointerdown", { x: 10, y: 10 });
    pointer(window, "pointermove", { x: 10, y: 20 });
    // Every page is open for the drag, with targets at its start, before each heading and at its end.
    const targets = [...host().querySelectorAll<HTMLElement>(".outline-drop-target")];
    expect(targets.map((target) => `${target.dataset.pageId}@${target.dataset.pos}`)).toEqual(["p1@11", "p1@15", "p1@20", "p1@30", "p2@31", "p2@40", "p2@50", "p3@51", "p3@70"]);
    targets.forEach((target, at) => setBox(target, { left: 20, top: 100 + at * 30, width: 150, height: 2 }));
    pointer(window, "pointermove", { x: 180, y: 160 });
    expect(host().querySelector<HTMLElement>(".outline-drop-target--active")!.dataset.pos).toBe("20");
    pointer(window, "pointermove", { x: 180, y: 222 });
    pointer(window, "pointerup", { x: 180, y: 222 });
    expect(props.onMoveUnpagedBundle).toHaveBeenCalledWith("u2", "p2", 31);
    expect(host().querySelector("[aria-label='Collapse Body']")).not.toBeNull();
    expect(host().querySelector("[aria-label='Expand Intro']")).not.toBeNull();
  });

  it("ignores a bundle dropped beside every target", () => {
    const props = renderPaged();
    pointer(byText(".outline-bundle", "Loose"), "pointerdown", { x: 10, y: 10 });
    pointer(window, "pointermove", { x: 10, y: 20 });
    host().querySelectorAll(".outline-drop-target").forEach((target, at) => setBox(target, { left: 20, top: 100 + at * 30, width: 150, height: 2 }));
    pointer(window, "pointermove", { x: 500, y: 130 });
    pointer(window, "pointerup", { x: 500, y: 130 });
    expect(props.onMoveUnpagedBundle).not.toHaveBeenCalled();
  });

  it.each([
    [300, 200, "300px", "200px"],
    [990, 790, "812px", "750px"],
    [2, 1, "8px", "8px"],
  ])("opens the page menu at (%d, %d), kept inside", (x, y, left, top) => {
    const props = renderPaged();
    act(() => void rows()[0]!.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: x, clientY: y })));
    const menu = host().querySelector<HTMLElement>(".outline-context-menu")!;
    expect([menu.style.left, menu.style.top]).toEqual([left, top]);
    click(byText(".context-menu-item", "Delete"));
    expect(props.onDeleteSection).toHaveBeenCalledWith("p1");
    expect(host().querySelector(".outline-context-menu")).toBeNull();
  });

  it.each(["press", "Escape"])("closes the page menu on a %s", (how) => {
    const props = renderPaged();
    act(() => void rows()[0]!.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 5, clientY: 5 })));
    if (how === "press") pointer(document.body, "pointerdown");
    else key(document.body, "Escape");
    expect(host().querySelector(".outline-context-menu")).toBeNull();
    expect(props.onDeleteSection).not.toHaveBeenCalled();
  });

  it("moves the focus into the page menu and back to the page when it closes", () => {
    const props = renderPaged();
    const row = rows()[1]!;
    act(() => row.focus());
    act(() => void row.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 50, clientY: 50 })));
    const item = byText(".context-menu-item", "Delete");
    expect(document.activeElement).toBe(item);
    key(item, "ArrowDown");
    expect(document.activeElement).toBe(item);
    key(item, "Escape");
    expect(host().querySelector(".outline-context-menu")).toBeNull();
    expect(document.activeElement).toBe(row);
    expect(props.onDeleteSection).not.toHaveBeenCalled();

    act(() => void row.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 50, clientY: 50 })));
    key(byText(".context-menu-item", "Delete"), "Enter");
    expect(props.onDeleteSection).toHaveBeenCalledWith("p2");
    expect(document.activeElement).toBe(row);
  });
});
