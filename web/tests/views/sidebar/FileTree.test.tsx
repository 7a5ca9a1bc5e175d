import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { rootPerTest } from "../../ui/dom";
import type { FileTreeNode } from "../../../src/model/appState";
import type { NewFilePlace } from "../../../src/model/libraryTree";
import { TreeDrag, type SidebarController } from "../../../src/stores/sidebar";
import { createStateCell } from "../../../src/stores/activation";
import { FileTree } from "../../../src/views/sidebar/FileTree";

const mounted = rootPerTest();

function fakeController() {
  return {
    selection: createStateCell({ selected: new Set<string>(), anchor: null }),
    clickTreeRow: vi.fn(),
    setExpanded: vi.fn(),
    openInEditor: vi.fn(async () => undefined),
    selectForMenu: vi.fn(),
    renaming: createStateCell<string | null>(null),
    startRename: vi.fn(),
    cancelRename: vi.fn(),
    commitRename: vi.fn(async () => true),
    startNewFile: vi.fn(),
  };
}

interface NewFileRow {
  place: NewFilePlace | null;
  create(name: string): Promise<boolean>;
  cancel(): void;
}

function render(
  roots: FileTreeNode[],
  controller = fakeController(),
  onRowContextMenu = vi.fn(),
  newFile: NewFileRow = { place: null, create: async () => true, cancel: () => undefined },
  folderColors: Record<string, string> | null = null,
) {
  act(() =>
    mounted.root.render(
      <FileTree
        roots={roots}
        activeFile={null}
        controller={controller as unknown as SidebarController}
        drag={new TreeDrag()}
        onRowContextMenu={onRowContextMenu}
        onOpenFolder={() => undefined}
        newFile={newFile.place}
        onCreateFile={newFile.create}
        onCancelNewFile={newFile.cancel}
        folderColors={folderColors}
      />,
    ),
  );
  return { controller, onRowContextMenu };
}

const files = (n: number): FileTreeNode[] => Array.from({ length: n }, (_, i) => ({ name: `N${i}.md`, path: `/l/N${i}.md`, type: "file" }));
const key = (key: string) => act(() => mounted.host.querySelector(".sidebar-tree")!.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true })));

describe("the file tree view", () => {
  it("colours a folder's icon by the innermost coloured folder holding it, and none while colours are off", () => {
    const deep: FileTreeNode = { name: "Deep", path: "/l/Work/Deep", type: "folder", children: [] };
    const roots: FileTreeNode[] = [
      { name: "Work", path: "/l/Work", type: "folder", expanded: true, children: [{ name: "Red", path: "/l/Work/Red", type: "folder", expanded: true, children: [] }, deep] },
      { name: "Plain", path: "/l/Plain", type: "folder", children: [] },
    ];
    const icons = () => [...mounted.host.querySelectorAll<HTMLElement>(".tree-node--folder")].map((row) => [row.dataset.treePath, row.querySelector<HTMLElement>(".tree-node__icon")!.style.color]);
    render(roots, fakeController(), vi.fn(), undefined, { "/l/Work": "#0000ff", "/l/Work/Red": "#ff0000" });
    expect(icons()).toEqual([["/l/Work", "rgb(0, 0, 255)"], ["/l/Work/Red", "rgb(255, 0, 0)"], ["/l/Work/Deep", "rgb(0, 0, 255)"], ["/l/Plain", ""]]);
    render(roots, fakeController(), vi.fn(), undefined, null);
    expect(icons().every(([, color]) => color === "")).toBe(true);
  });

  it("draws only the rows in view of a 10,000-row tree, sized for all of them", () => {
    render(files(10_000));
    expect(mounted.host.querySelectorAll(".tree-node").length).toBeLessThan(40);
    expect((mounted.host.querySelector(".sidebar-tree__rows") as HTMLElement).style.height).toBe(`${10_000 * 26}px`);
  });

  it("moves with the arrows and opens with Enter, expanding and collapsing folders with Right and Left", () => {
    const tree: FileTreeNode[] = [{ name: "f", path: "/l/f", type: "folder", expanded: false, children: [] }, ...files(2)];
    const { controller } = render(tree);
    act(() => (mounted.host.querySelector(".sidebar-tree") as HTMLElement).focus());
    key("ArrowRight");
    expect(controller.setExpanded).toHaveBeenCalledWith("/l/f", true);
    key("ArrowDown");
    key("ArrowDown");
    expect(mounted.host.querySelector(".tree-node--focused")?.getAttribute("data-tree-path")).toBe("/l/N1.md");
    key("Enter");
    expect(controller.clickTreeRow).toHaveBeenCalledWith(["/l/f", "/l/N0.md", "/l/N1.md"], "/l/N1.md", { toggle: false, range: false });
  });

  it("reports a right click with the row and the pointer, after selecting it", () => {
    const { controller, onRowContextMenu } = render(files(1));
    act(() => mounted.host.querySelector(".tree-node")!.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, clientX: 5, clientY: 7 })));
    expect(controller.selectForMenu).toHaveBeenCalledWith("/l/N0.md");
    expect(onRowContextMenu).toHaveBeenCalledWith({ kind: "file", path: "/l/N0.md", name: "N0.md", list: "tree" }, { x: 5, y: 7 });
  });

  it("offers Open Folder when there is nothing to show, and says nothing when linked items show below", () => {
    render([]);
    expect(mounted.host.textContent).toContain("No folder open");
    expect(mounted.host.querySelector("button")?.textContent).toBe("Open Folder");
    const props = { activeFile: null, controller: fakeController() as unknown as SidebarController, drag: new TreeDrag(), onOpenFolder: () => undefined };
    act(() => mounted.root.render(<FileTree roots={[]} {...props} newFile={null} onCreateFile={async () => true} onCancelNewFile={() => undefined} hasLinked />));
    expect(mounted.host.textContent).toBe("");
  });

  it("F2 on a focused document starts its rename; the field shows the name without the extension", () => {
    const controller = fakeController();
    render(files(2), controller);
    act(() => (mounted.host.querySelector(".sidebar-tree") as HTMLElement).focus());
    key("ArrowDown");
    key("F2");
    expect(controller.startRename).toHaveBeenCalledWith("/l/N1.md");
    act(() => controller.renaming.update(() => "/l/N1.md"));
    expect((mounted.host.querySelector("input[aria-label='Rename file']") as HTMLInputElement).value).toBe("N1");
  });

  it("a folder's + button asks for a new document in that folder", () => {
    const controller = fakeController();
    render([{ name: "f", path: "/l/f", type: "folder", expanded: false, children: [] }], controller);
    act(() => (mounted.host.querySelector("button[aria-label='New file in f']") as HTMLButtonElement).click());
    expect(controller.startNewFile).toHaveBeenCalledWith("/l/f");
    expect(controller.clickTreeRow).not.toHaveBeenCalled();
  });
});

describe("the inline name fields", () => {
  const type = (field: HTMLInputElement, value: string) =>
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(field, value);
      field.dispatchEvent(new Event("input", { bubbles: true }));
    });
  const press = (field: HTMLInputElement, key: string, init: KeyboardEventInit = {}) =>
    act(() => void field.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, ...init })));
  const settle = () => act(async () => await new Promise((done) => setTimeout(done, 0)));
  const tree: FileTreeNode[] = [{ name: "f", path: "/l/f", type: "folder", expanded: true, children: [{ name: "a.md", path: "/l/f/a.md", type: "file" }, { name: "b.md", path: "/l/f/b.md", type: "file" }] }];
  const rowNames = () => [...mounted.host.querySelectorAll(".tree-node")].map((row) => (row.querySelector("input") ? "[field]" : row.querySelector(".tree-node__name")?.textContent));

  it.each([
    ["after the named entry", { folder: "/l/f", after: "/l/f/a.md" }, ["f", "a.md", "[field]", "b.md"]],
    ["last in the folder without one", { folder: "/l/f" }, ["f", "a.md", "b.md", "[field]"]],
    ["at the top level for the library folder", { folder: "/l" }, ["f", "a.md", "b.md", "[field]"]],
  ])("the new-file row sits %s", (_where, place, names) => {
    render(tree, fakeController(), vi.fn(), { place, create: async () => true, cancel: () => undefined });
    expect(rowNames()).toEqual(names);
    expect(document.activeElement?.getAttribute("aria-label")).toBe("New file name");
  });

  it("Enter creates with the typed name, busy and read-only meanwhile; a failure returns the field to editing", async () => {
    let answer!: (created: boolean) => void;
    const create = vi.fn(() => new Promise<boolean>((done) => (answer = done)));
    render(tree, fakeController(), vi.fn(), { place: { folder: "/l/f" }, create, cancel: vi.fn() });
    const field = mounted.host.querySelector("input[aria-label='New file name']") as HTMLInputElement;
    type(field, "Plan");
    press(field, "Enter", { isComposing: true });
    expect(create).not.toHaveBeenCalled();
    press(field, "Enter");
    expect(create).toHaveBeenCalledWith("Plan");
    expect(field.readOnly).toBe(true);
    expect(field.getAttribute("aria-busy")).toBe("true");
    answer(false);
    await settle();
    expect(field.readOnly).toBe(false);
    expect(field.value).toBe("Plan");
  });

  it.each([
    ["Escape", (field: HTMLInputElement) => press(field, "Escape"), "x"],
    ["a blank name", (field: HTMLInputElement) => press(field, "Enter"), "  "],
  ])("%s cancels without creating", (_what, act_, value) => {
    const create = vi.fn(async () => true);
    const cancel = vi.fn();
    render(tree, fakeController(), vi.fn(), { place: { folder: "/l/f" }, create, cancel });
    const field = mounted.host.querySelector("input[aria-label='New file name']") as HTMLInputElement;
    type(field, value);
    act_(field);
    expect(cancel).toHaveBeenCalledTimes(1);
    expect(create).not.toHaveBeenCalled();
  });

  it("leaving the rename field commits the typed name", async () => {
    const controller = fakeController();
    controller.renaming.update(() => "/l/f/a.md");
    render(tree, controller);
    const field = mounted.host.querySelector("input[aria-label='Rename file']") as HTMLInputElement;
    type(field, "Renamed");
    act(() => field.blur());
    await settle();
    expect(controller.commitRename).toHaveBeenCalledWith("Renamed");
  });
});
