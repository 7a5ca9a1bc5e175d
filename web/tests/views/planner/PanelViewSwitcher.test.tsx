import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PanelViewSwitcher, type PanelViewSwitcherProps } from "../../../src/views/planner";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;
beforeEach(() => {
  host = document.body.appendChild(document.createElement("div"));
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

const render = (props: Partial<PanelViewSwitcherProps> = {}) => {
  const onChange = vi.fn();
  act(() => root.render(<PanelViewSwitcher view="folder" count={3} onChange={onChange} {...props} />));
  return onChange;
};
const pill = () => host.querySelector<HTMLButtonElement>(".panel-view-switcher__pill")!;
const menu = (name: string) => host.querySelector(`[role="menu"][aria-label="${name}"]`);
const rightClick = (element: Element) => act(() => void element.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true })));

describe("panel view switcher", () => {
  it.each([
    [{ view: "folder", count: 3 }, "Folder view · 3 files"],
    [{ view: "project", count: 1 }, "Project view · 1 file"],
    [{ view: "folder", count: 0, notice: "Not in a Folder" }, "Folder view · Not in a Folder"],
    [{ view: "folder", count: 2, custom: { narrowed: true, available: { folder: true, project: false } } }, "Custom view · 2 files"],
  ] as const)("reads %j as %j", (props, text) => {
    render(props as Partial<PanelViewSwitcherProps>);
    expect(pill().textContent).toBe(text);
    expect(pill().title).toBe("Choose what the panel lists. Right-click to choose files.");
  });

  it("offers the views with custom ones where lists exist, checks the current one, and reports a choice", () => {
    const onChange = render({ view: "project", custom: { narrowed: true, available: { folder: false, project: true } } });
    act(() => pill().click());
    const items = [...menu("Right panel view")!.querySelectorAll("[role=menuitemradio]")];
    // The current view is marked by a visible check as well.
    expect(items.map((item) => item.textContent)).toEqual(["Folder view", "Project view", "✓Custom view · Project", "File view"]);
    expect(items.map((item) => item.getAttribute("aria-checked"))).toEqual(["false", "false", "true", "false"]);
    act(() => (items[1] as HTMLElement).click());
    expect(onChange).toHaveBeenCalledWith("project", { custom: false });
    expect(menu("Right panel view")).toBeNull();
  });

  it("returns to the file view with its close button, which the file view lacks", () => {
    const onChange = render();
    act(() => host.querySelector<HTMLButtonElement>('[aria-label="Back to File view"]')!.click());
    expect(onChange).toHaveBeenCalledWith("file", { custom: false });
    render({ view: "file" });
    expect(host.querySelector('[aria-label="Back to File view"]')).toBeNull();
  });

  it("lets the user choose files, the active one always on", () => {
    const onToggleFile = vi.fn();
    const onShowAll = vi.fn();
    render({
      custom: {
        narrowed: true,
        available: { folder: true, project: false },
        activeFile: "/w/a.md",
        files: [{ path: "/w/a.md", shown: false }, { path: "/w/b.markdown", shown: false }, { path: "/w/c.md", shown: true }],
        onToggleFile,
        onShowAll,
      },
    });
    rightClick(pill());
    const boxes = [...menu("Files in this view")!.querySelectorAll<HTMLInputElement>("input[type=checkbox]")];
    expect(boxes.map((box) => [box.parentElement!.textContent, box.checked, box.disabled])).toEqual([
      ["a", true, true],
      ["b", false, false],
      ["c", true, false],
    ]);
    expect(boxes[0]!.parentElement!.title).toBe("The file you're in always shows");
    act(() => boxes[1]!.click());
    expect(onToggleFile).toHaveBeenCalledWith("/w/b.markdown", true);
    act(() => [...host.querySelectorAll<HTMLButtonElement>("button")].find((button) => button.textContent === "Show all files")!.click());
    expect(onShowAll).toHaveBeenCalled();
  });

  it("keeps the browser menu when there are no files to choose, and closes menus on Escape or a press outside", () => {
    render();
    rightClick(pill());
    expect(menu("Files in this view")).toBeNull();
    act(() => pill().click());
    act(() => void document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    expect(menu("Right panel view")).toBeNull();
    act(() => pill().click());
    act(() => void document.body.dispatchEvent(new Event("pointerdown", { bubbles: true })));
    expect(menu("Right panel view")).toBeNull();
  });
});
