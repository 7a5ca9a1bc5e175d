import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { rootPerTest } from "../../ui/dom";
import { createStateCell } from "../../../src/stores/activation";
import { TreeDrag, type SidebarController } from "../../../src/stores/sidebar";
import { FileManager } from "../../../src/views/sidebar/FileManager";

const mounted = rootPerTest();

function render(drag: TreeDrag) {
  const controller = { selection: createStateCell({ selected: new Set(), anchor: null }), renaming: createStateCell(null), clickTreeRow: vi.fn() } as unknown as SidebarController;
  const actions = { connectFiles() {}, connectFolder() {}, newFile() {}, newFolder() {} };
  act(() =>
    mounted.root.render(
      <FileManager settings={{}} roots={[{ name: "a.md", path: "/l/a.md", type: "file" }]} controller={controller} drag={drag} activeFile={null} actions={actions} onSettingsChange={() => {}} onClose={() => {}} />,
    ),
  );
}

const inert = () => mounted.host.querySelector(".file-manager")!.hasAttribute("inert");

describe("the File Manager during a drag", () => {
  it("lets the pointer through while one of its rows is dragged out, and not before the drag starts or after it ends", () => {
    const drag = new TreeDrag();
    render(drag);
    act(() => mounted.host.querySelector(".tree-node")!.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, button: 0, clientX: 5, clientY: 5 })));
    expect(inert()).toBe(false);
    act(() => void drag.move({ x: 5, y: 40 }, null));
    expect(inert()).toBe(true);
    act(() => void drag.release());
    expect(inert()).toBe(false);
  });

  it("stays as it is while a row from elsewhere is dragged", () => {
    const drag = new TreeDrag();
    render(drag);
    const outside = document.createElement("button");
    document.body.append(outside);
    act(() => {
      outside.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, button: 0 }));
      drag.press("/l/b.md", "file", { x: 0, y: 0 });
    });
    act(() => void drag.move({ x: 0, y: 40 }, null));
    expect(inert()).toBe(false);
    outside.remove();
  });
});

describe("the File Manager's rows under a dragged document", () => {
  it("marks the row before or after, and only while the drag runs", () => {
    const drag = new TreeDrag();
    render(drag);
    const row = () => mounted.host.querySelector<HTMLElement>('[data-tree-path="/l/a.md"]')!;
    act(() => drag.press("/l/b.md", "file", { x: 0, y: 0 }));
    act(() => void drag.move({ x: 2, y: 2 }, null, { path: "/l/a.md", side: "before" }));
    expect(row().className).not.toMatch(/drag-over/);
    act(() => void drag.move({ x: 0, y: 40 }, null, { path: "/l/a.md", side: "before" }));
    expect(row().className).toContain("tree-node--drag-over-before");
    act(() => void drag.move({ x: 0, y: 50 }, null, { path: "/l/a.md", side: "after" }));
    expect(row().className).toContain("tree-node--drag-over-after");
    expect(row().className).not.toContain("tree-node--drag-over-before");
    let release;
    act(() => void (release = drag.release()));
    expect(release).toEqual({ kind: "none" });
    expect(row().className).not.toMatch(/drag-over/);
  });
});
