// @vitest-environment node
import { describe, expect, it } from "vitest";
import { TreeDrag, type DropTarget } from "../../../src/stores/sidebar";

const folder = (path: string): DropTarget => ({ kind: "folder", path });

describe("dragging a tree row", () => {
  it("a press that moves 5 pixels stays a click; the click is not swallowed", () => {
    const drag = new TreeDrag();
    drag.press("/l/a.md", "file", { x: 10, y: 10 });
    expect(drag.move({ x: 15, y: 10 }, folder("/l/into"))).toBe(false);
    expect(drag.state.get().over).toBeNull();
    expect(drag.release()).toEqual({ kind: "click" });
    expect(drag.takeSwallowedClick()).toBe(false);
  });

  it("past 6 pixels it drags; releasing over another folder drops there and the release's click opens nothing", () => {
    const drag = new TreeDrag();
    drag.press("/l/a.md", "file", { x: 10, y: 10 });
    expect(drag.move({ x: 17, y: 10 }, null)).toBe(true);
    drag.move({ x: 40, y: 80 }, folder("/l/into"));
    expect(drag.state.get()).toMatchObject({ active: true, over: folder("/l/into") });
    expect(drag.release()).toEqual({ kind: "drop", path: "/l/a.md", target: folder("/l/into"), folder: null });
    expect(drag.takeSwallowedClick()).toBe(true);
    expect(drag.takeSwallowedClick()).toBe(false);
  });

  it("drops a document into Next at the index under the pointer", () => {
    const drag = new TreeDrag();
    drag.press("/l/a.md", "file", { x: 0, y: 0 });
    drag.move({ x: 0, y: 40 }, { kind: "next", index: 2 });
    expect(drag.release()).toEqual({ kind: "drop", path: "/l/a.md", target: { kind: "next", index: 2 }, folder: null });
  });

  it("its own folder and a dragged folder have no target", () => {
    const drag = new TreeDrag();
    drag.press("/l/a.md", "file", { x: 0, y: 0 });
    drag.move({ x: 20, y: 0 }, folder("/l"));
    expect(drag.release()).toEqual({ kind: "none" });
    drag.press("/l/sub", "folder", { x: 0, y: 0 });
    drag.move({ x: 20, y: 0 }, { kind: "next", index: 0 });
    expect(drag.release()).toEqual({ kind: "none" });
  });

  it("Escape during a drag clears everything and the release that follows does nothing", () => {
    const drag = new TreeDrag();
    drag.press("/l/a.md", "file", { x: 0, y: 0 });
    expect(drag.cancel()).toBe(false);
    drag.press("/l/a.md", "file", { x: 0, y: 0 });
    drag.move({ x: 30, y: 30 }, folder("/l/into"));
    expect(drag.cancel()).toBe(true);
    expect(drag.state.get()).toMatchObject({ path: null, active: false, over: null });
    expect(drag.release()).toEqual({ kind: "none" });
    expect(drag.takeSwallowedClick()).toBe(true);
  });
});

describe("dragging a row within a list that reorders", () => {
  it("reorders only the list it was pressed in; elsewhere it keeps the other targets", () => {
    const drag = new TreeDrag();
    drag.press("/l/a.md", "file", { x: 0, y: 0 }, "today");
    drag.move({ x: 0, y: 20 }, { kind: "reorder", list: "pinned", index: 0 });
    expect(drag.state.get().over).toBeNull();
    drag.move({ x: 0, y: 30 }, { kind: "reorder", list: "today", index: 2 });
    expect(drag.release()).toEqual({ kind: "drop", path: "/l/a.md", target: { kind: "reorder", list: "today", index: 2 }, folder: null });

    drag.press("/l/a.md", "file", { x: 0, y: 0 });
    drag.move({ x: 0, y: 20 }, { kind: "reorder", list: "today", index: 0 });
    expect(drag.release()).toEqual({ kind: "none" });
    drag.press("/l/a.md", "file", { x: 0, y: 0 }, "favorites");
    drag.move({ x: 0, y: 20 }, { kind: "next", index: 1 });
    expect(drag.release()).toEqual({ kind: "drop", path: "/l/a.md", target: { kind: "next", index: 1 }, folder: null });
  });
});

describe("the targets under the pointer", () => {
  it.each([
    ["a tree row over the Today list drops on Today, not into its order", null, [{ kind: "reorder", list: "today", index: 1 }, { kind: "today" }], { kind: "today" }],
    ["a Today row over its own list reorders it", "today", [{ kind: "reorder", list: "today", index: 1 }, { kind: "today" }], { kind: "reorder", list: "today", index: 1 }],
    ["a Today row over the Today button has no target", "today", [{ kind: "today" }], null],
    ["a document over its own folder finds nothing there", null, [{ kind: "folder", path: "/l" }], null],
  ] as const)("%s", (_what, from, under, over) => {
    const drag = new TreeDrag();
    drag.press("/l/a.md", "file", { x: 0, y: 0 }, from);
    drag.move({ x: 0, y: 20 }, under as unknown as DropTarget[]);
    expect(drag.state.get().over).toEqual(over);
  });
});

describe("dragging a Folder's document", () => {
  const order = (folderId: string, index: number): DropTarget => ({ kind: "folderOrder", folderId, index, shown: ["/w/a.md", "/w/b.md"] });
  const header = (folderId: string): DropTarget => ({ kind: "collection", folderId });

  it("puts it in order only within its own Folder, and moves it only onto another Folder's header", () => {
    const drag = new TreeDrag();
    drag.press("/w/a.md", "file", { x: 0, y: 0 }, null, "g-work");
    drag.move({ x: 0, y: 20 }, [order("g-home", 0), header("g-work")]);
    expect(drag.state.get().over).toBeNull();
    drag.move({ x: 0, y: 30 }, [order("g-work", 2)]);
    expect(drag.state.get().over).toEqual(order("g-work", 2));
    drag.move({ x: 0, y: 40 }, [header("g-home")]);
    expect(drag.release()).toEqual({ kind: "drop", path: "/w/a.md", target: header("g-home"), folder: "g-work" });
  });

  it("onto another Folder's rows it lands at the place among them; over its own Folder's rows it is put in order there", () => {
    const into = (folderId: string, index: number): DropTarget => ({ kind: "collection", folderId, index, shown: ["/w/a.md", "/w/b.md"] });
    const drag = new TreeDrag();
    drag.press("/w/a.md", "file", { x: 0, y: 0 }, null, "g-work");
    drag.move({ x: 0, y: 20 }, [order("g-home", 1), into("g-home", 1)]);
    expect(drag.state.get().over).toEqual(into("g-home", 1));
    drag.move({ x: 0, y: 30 }, [order("g-work", 2), into("g-work", 2)]);
    expect(drag.state.get().over).toEqual(order("g-work", 2));
  });

  it("from outside any Folder, no Folder's order is a target but every header is", () => {
    const drag = new TreeDrag();
    drag.press("/l/x.md", "file", { x: 0, y: 0 });
    drag.move({ x: 0, y: 20 }, [order("g-work", 0), header("g-work")]);
    expect(drag.state.get().over).toEqual(header("g-work"));
  });
});

describe("a drag over the Project files blocks", () => {
  it("lands only when the sidebar names a Project for the document and its Folder, and carries that Project", () => {
    const drag = new TreeDrag();
    const asked: [string, string | null][] = [];
    drag.projectFilesFor = (path, folder) => {
      asked.push([path, folder]);
      return folder === "g-notes" ? "p-home" : null;
    };
    drag.press("/l/a.md", "file", { x: 0, y: 0 }, null, "g-notes");
    drag.move({ x: 20, y: 0 }, { kind: "projectFiles", block: "top" });
    expect(drag.release()).toEqual({ kind: "drop", path: "/l/a.md", target: { kind: "projectFiles", block: "top", projectId: "p-home" }, folder: "g-notes" });
    drag.press("/l/a.md", "file", { x: 0, y: 0 });
    drag.move({ x: 20, y: 0 }, [{ kind: "projectFiles", block: "bottom" }, { kind: "today" }]);
    expect(drag.state.get().over).toEqual({ kind: "today" });
    expect(asked).toEqual([["/l/a.md", "g-notes"], ["/l/a.md", null]]);
  });
});

describe("dragging a Folder header", () => {
  const headers = (index: number): DropTarget => ({ kind: "folderHeaders", index, shown: ["g-a", "g-b", "g-c"] });

  it("lands only among the headers, and its release's click is swallowed", () => {
    const drag = new TreeDrag();
    drag.press("g-a", "header", { x: 0, y: 0 });
    drag.move({ x: 0, y: 5 }, headers(1));
    expect(drag.state.get()).toMatchObject({ active: false, over: null });
    drag.move({ x: 0, y: 30 }, [{ kind: "collection", folderId: "g-b" }, { kind: "today" }, headers(2)]);
    expect(drag.state.get()).toMatchObject({ active: true, kind: "header", over: headers(2) });
    expect(drag.release()).toEqual({ kind: "drop", path: "g-a", target: headers(2), folder: null });
    expect(drag.takeSwallowedClick()).toBe(true);
  });

  it("a header pressed without moving is a click; a document never lands among the headers", () => {
    const drag = new TreeDrag();
    drag.press("g-a", "header", { x: 0, y: 0 });
    expect(drag.release()).toEqual({ kind: "click" });
    expect(drag.takeSwallowedClick()).toBe(false);
    drag.press("/w/a.md", "file", { x: 0, y: 0 }, null, "g-a");
    drag.move({ x: 0, y: 30 }, [headers(1), { kind: "collection", folderId: "g-b" }]);
    expect(drag.state.get().over).toEqual({ kind: "collection", folderId: "g-b" });
  });
});
