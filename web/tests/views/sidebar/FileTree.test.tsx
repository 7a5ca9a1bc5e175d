import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FileTreeNode } from "../../../src/model/appState";
import { TreeDrag, type SidebarController } from "../../../src/stores/sidebar";
import { createStateCell } from "../../../src/stores/activation";
import { FileTree } from "../../../src/views/sidebar/FileTree";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLDivElement;
let root: Root;
beforeEach(() => {
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

function fakeController() {
  return {
    selection: createStateCell({ selected: new Set<string>(), anchor: null }),
    clickTreeRow: vi.fn(),
    setExpanded: vi.fn(),
    openInEditor: vi.fn(async () => undefined),
    selectForMenu: vi.fn(),
  };
}

function render(roots: FileTreeNode[], controller = fakeController(), onRowContextMenu = vi.fn()) {
  act(() =>
    root.render(
      <FileTree roots={roots} activeFile={null} controller={controller as unknown as SidebarController} drag={new TreeDrag()} onRowContextMenu={onRowContextMenu} onOpenFolder={() => undefined} />,
    ),
  );
  return { controller, onRowContextMenu };
}

const files = (n: number): FileTreeNode[] => Array.from({ length: n }, (_, i) => ({ name: `N${i}.md`, path: `/l/N${i}.md`, type: "file" }));
const key = (key: string) => act(() => host.querySelector(".sidebar-tree")!.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true })));

describe("the file tree view", () => {
  it("draws only the rows in view of a 10,000-row tree, sized for all of them", () => {
    render(files(10_000));
    expect(host.querySelectorAll(".tree-node").length).toBeLessThan(40);
    expect((host.querySelector(".sidebar-tree__rows") as HTMLElement).style.height).toBe(`${10_000 * 26}px`);
  });

  it("moves with the arrows and opens with Enter, expanding and collapsing folders with Right and Left", () => {
    const tree: FileTreeNode[] = [{ name: "f", path: "/l/f", type: "folder", expanded: false, children: [] }, ...files(2)];
    const { controller } = render(tree);
    act(() => (host.querySelector(".sidebar-tree") as HTMLElement).focus());
    key("ArrowRight");
    expect(controller.setExpanded).toHaveBeenCalledWith("/l/f", true);
    key("ArrowDown");
    key("ArrowDown");
    expect(host.querySelector(".tree-node--focused")?.getAttribute("data-tree-path")).toBe("/l/N1.md");
    key("Enter");
    expect(controller.clickTreeRow).toHaveBeenCalledWith(["/l/f", "/l/N0.md", "/l/N1.md"], "/l/N1.md", { toggle: false, range: false });
  });

  it("reports a right click with the row and the pointer, after selecting it", () => {
    const { controller, onRowContextMenu } = render(files(1));
    act(() => host.querySelector(".tree-node")!.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, clientX: 5, clientY: 7 })));
    expect(controller.selectForMenu).toHaveBeenCalledWith("/l/N0.md");
    expect(onRowContextMenu).toHaveBeenCalledWith({ kind: "file", path: "/l/N0.md", name: "N0.md", list: "tree" }, { x: 5, y: 7 });
  });

  it("offers Open Folder when there is nothing to show", () => {
    render([]);
    expect(host.textContent).toContain("No folder open");
    expect(host.querySelector("button")?.textContent).toBe("Open Folder");
  });
});
