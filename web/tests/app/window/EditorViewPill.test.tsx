import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { EditorViewPill, type EditorViewPillProps } from "../../../src/app/window";
import { click, mount, type Mounted } from "../../ui/dom";

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
});

const files = [
  { path: "/lib/Trips/Plan.md", shown: true },
  { path: "/lib/Trips/Budget.md", shown: false },
  { path: "/lib/Trips/Packing.md", shown: true },
];

function props(overrides: Partial<EditorViewPillProps> = {}): EditorViewPillProps {
  return {
    view: "folder",
    resolved: { kind: "list", scopeKey: "folder:trips", paths: files.map((file) => file.path) },
    customOn: false,
    shownCount: 3,
    scopes: { folder: { hidesDocuments: true }, project: null },
    onChooseView: vi.fn(),
    files,
    activeFile: "/lib/Trips/Plan.md",
    onToggleFile: vi.fn(),
    onShowAll: vi.fn(),
    grid: false,
    gridColumns: 0,
    showEmpty: false,
    onGridChange: vi.fn(),
    onGridColumnsChange: vi.fn(),
    onShowEmptyChange: vi.fn(),
    ...overrides,
  };
}

const pill = () => mounted!.host.querySelector<HTMLElement>(".editor-view-pill__button")!;
const menuTexts = () => [...document.querySelectorAll(".context-menu .context-menu-item")].map((item) => item.textContent);
const rightClick = (target: Element) => act(() => void target.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 10, clientY: 10 })));

describe("editor view pill", () => {
  it.each([
    [{}, "Folder view · 3 files"],
    [{ customOn: true, shownCount: 1 }, "Custom view · 1 file"],
    [{ view: "project", shownCount: 2 }, "Project view · 2 files"],
    [{ resolved: { kind: "unavailable", reason: "no-project" }, view: "project" }, "Not in a Project"],
  ] as [Partial<EditorViewPillProps>, string][])("reads %j as %s", (overrides, expected) => {
    mounted = mount(<EditorViewPill {...props(overrides)} />);
    expect(pill().textContent).toBe(expected);
    expect(pill().title).toBe("Choose a view. Right-click to choose files.");
  });

  it.each([
    [{ folder: { hidesDocuments: true }, project: null }, ["Folder view", "Custom view · Folder", "File view"]],
    [{ folder: { hidesDocuments: false }, project: { hidesDocuments: true } }, ["Folder view", "Project view", "Custom view · Project", "File view"]],
    [{ folder: null, project: null }, ["File view"]],
  ] as [EditorViewPillProps["scopes"], string[]][])("offers the views the document has: %j", (scopes, expected) => {
    mounted = mount(<EditorViewPill {...props({ scopes })} />);
    click(pill());
    expect(menuTexts()).toEqual(expected);
  });

  it("chooses a custom view and goes back to the file view", () => {
    const onChooseView = vi.fn();
    mounted = mount(<EditorViewPill {...props({ onChooseView })} />);
    click(pill());
    click([...document.querySelectorAll<HTMLElement>(".context-menu-item")].find((item) => item.textContent === "Custom view · Folder")!);
    expect(document.querySelector(".context-menu")).toBeNull();
    click(mounted.host.querySelector("[aria-label='Back to File view']")!);
    expect(onChooseView.mock.calls).toEqual([["folder", true], ["file", false]]);
  });

  it("lists the view's files; the current one always shows", () => {
    const onToggleFile = vi.fn();
    const onShowAll = vi.fn();
    mounted = mount(<EditorViewPill {...props({ onToggleFile, onShowAll })} />);
    rightClick(pill());
    expect(menuTexts()).toEqual(["Plan.md", "Budget.md", "Packing.md", "Show all files", "Grid", "Columns−Auto+", "Show empty files"]);
    const boxes = [...document.querySelectorAll<HTMLInputElement>(".editor-view-file input")];
    expect(boxes.map((box) => [box.checked, box.disabled])).toEqual([[true, true], [false, false], [true, false]]);
    expect(boxes[0]!.closest("label")!.title).toBe("The file you're in always shows");
    click(boxes[1]!);
    click(boxes[2]!);
    expect(onToggleFile.mock.calls).toEqual([["/lib/Trips/Budget.md", true], ["/lib/Trips/Packing.md", false]]);
  });

  it("sets the grid's columns with a scrubbable count that shows 0 as Auto and keeps its arrows from the menu", () => {
    const onGridColumnsChange = vi.fn();
    mounted = mount(<EditorViewPill {...props({ onGridColumnsChange })} />);
    rightClick(pill());
    const spin = document.querySelector<HTMLElement>('.context-menu [role="spinbutton"][aria-label="Columns"]')!;
    expect([spin.textContent, spin.getAttribute("aria-valuetext"), spin.getAttribute("aria-valuemax")]).toEqual(["Auto", "Auto", "6"]);
    expect(document.querySelector<HTMLButtonElement>('button[aria-label="Fewer columns"]')!.disabled).toBe(true);
    act(() => spin.focus());
    act(() => void spin.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowDown", bubbles: true, cancelable: true })));
    act(() => void spin.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowUp", bubbles: true, cancelable: true })));
    expect(document.activeElement).toBe(spin);
    click(document.querySelector<HTMLButtonElement>('button[aria-label="More columns"]')!);
    expect(onGridColumnsChange.mock.calls).toEqual([[1], [1]]);
  });

  it("offers Show all files only when some are hidden", () => {
    mounted = mount(<EditorViewPill {...props({ files: files.map((file) => ({ ...file, shown: true })) })} />);
    rightClick(pill());
    expect(menuTexts()).not.toContain("Show all files");
  });

  it("closes its menu when the scope changes", () => {
    mounted = mount(<EditorViewPill {...props()} />);
    rightClick(pill());
    mounted.render(<EditorViewPill {...props({ resolved: { kind: "list", scopeKey: "folder:other", paths: [] } })} />);
    expect(document.querySelector(".context-menu")).toBeNull();
  });
});
