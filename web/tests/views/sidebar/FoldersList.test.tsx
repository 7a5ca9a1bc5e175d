import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { rootPerTest } from "../../ui/dom";
import type { FolderContext } from "../../../src/model/sidebarLists";
import { createStateCell } from "../../../src/stores/activation";
import { TreeDrag, type SidebarController } from "../../../src/stores/sidebar";
import { FoldersList, type FoldersListProps } from "../../../src/views/sidebar/FoldersList";

const mounted = rootPerTest();

const controller = () =>
  ({
    focusedFolder: createStateCell<string | null>(null),
    selection: createStateCell({ selected: new Set<string>(), anchor: null }),
    headerClicks: { click: vi.fn(), doubleClick: vi.fn() },
    clickFolderFile: vi.fn(),
    toggleFolderGroup: vi.fn(),
    open: vi.fn(),
    renaming: createStateCell<string | null>(null),
    startRename: vi.fn(),
    commitRename: vi.fn(async () => true),
    cancelRename: vi.fn(),
  }) as unknown as SidebarController;

const context: FolderContext = {
  filters: { hideDone: false, hideBoardFiles: false, hideInboxFiles: false, hideFavorites: false },
  isDone: (path) => path === "/w/done.md",
  onBoard: () => false,
  inInbox: () => false,
  isFavorite: () => false,
  renaming: null,
  search: null,
};

function render(over: Partial<FoldersListProps> = {}) {
  const props: FoldersListProps = {
    controller: controller(),
    folders: [{ id: "g-work", name: "Work", filePaths: ["/w/a.md", "/w/done.md", "/w/b.md"] }],
    context,
    expanded: new Set(["g-work"]),
    countVisible: false,
    showCounts: false,
    activeFile: null,
    drag: new TreeDrag(),
    ...over,
  };
  act(() => mounted.root.render(<FoldersList {...props} />));
  return props;
}

const rows = () => [...mounted.host.querySelectorAll(".sidebar-folder__file")].map((row) => row.querySelector("button")?.textContent ?? "(name row)");
const labelled = (label: string) => mounted.host.querySelector<HTMLElement>(`[aria-label="${label}"]`);

describe("the Folders list's rows", () => {
  it("gives each document a done checkbox that asks for the other state", () => {
    const onToggleDone = vi.fn();
    render({ showCheckboxes: true, onToggleDone });
    const boxes = [...mounted.host.querySelectorAll<HTMLInputElement>("input[type=checkbox]")];
    expect(boxes.map((box) => [box.getAttribute("aria-label"), box.checked])).toEqual([["Mark done", false], ["Mark not done", true], ["Mark done", false]]);
    act(() => boxes[1]!.click());
    expect(onToggleDone).toHaveBeenCalledWith("/w/done.md", false);
  });

  it("shows file icons instead without checkboxes", () => {
    render({ showCheckboxes: false });
    expect(mounted.host.querySelectorAll("input[type=checkbox]")).toHaveLength(0);
    expect(mounted.host.querySelectorAll(".sidebar-folder__file-icon")).toHaveLength(3);
  });

  it("opens the name row of a new document at its index, and the header's New File asks for one", () => {
    const onNewFile = vi.fn();
    render({ onNewFile, expanded: new Set(), naming: { folderId: "g-work", index: 2, onCommit: async () => true, onCancel: () => undefined } });
    expect(rows()).toEqual(["a.md", "done.md", "(name row)", "b.md"]);
    expect(mounted.host.querySelector("input[aria-label='New file name']")).not.toBeNull();
    act(() => labelled("New file in Work")!.click());
    expect(onNewFile).toHaveBeenCalledWith("g-work");
  });

  it("lists the Project's own documents above and below the Folders, with the Overview row first", () => {
    const onCreate = vi.fn();
    render({ project: { overview: { path: null, onOpen: vi.fn(), onCreate }, files: { top: ["/p/plan.md"], bottom: ["/p/later.md"] }, dropOver: null } });
    const order = [...mounted.host.querySelectorAll(".sidebar-overview, [data-project-file], [data-group-file]")].map((element) => element.textContent);
    expect(order).toEqual(["Overview", "plan.md", "a.md", "done.md", "b.md", "later.md"]);
    act(() => mounted.host.querySelector<HTMLElement>(`[title="Create this Project's Overview"]`)!.click());
    expect(onCreate).toHaveBeenCalled();
  });

  it.each([
    ["top", "Drop here to move into the Project"],
    ["bottom", "Drop here to keep below the Folders"],
  ] as const)("an empty %s block names what a drop there does", (block, text) => {
    render({ project: { overview: null, files: { top: [], bottom: [] }, dropOver: block } });
    expect(mounted.host.querySelector(`[data-project-files-drop="${block}"]`)!.textContent).toBe(text);
  });

  it("renames a document in place after a double-click", () => {
    const props = render();
    const row = mounted.host.querySelector<HTMLElement>('[data-group-file="/w/b.md"]')!;
    act(() => row.dispatchEvent(new MouseEvent("dblclick", { bubbles: true })));
    expect(props.controller.startRename).toHaveBeenCalledWith("/w/b.md");
    act(() => props.controller.renaming.update(() => "/w/b.md"));
    expect(mounted.host.querySelector<HTMLInputElement>("input[aria-label='Rename file']")!.value).toBe("b");
  });

  it.each([
    [{ shown: true, chevrons: false }, true, ""],
    [{ shown: true, chevrons: true }, false, "rgb(255, 0, 0)"],
    [{ shown: false, chevrons: true }, false, ""],
  ])("draws a Folder's colour, its own and a linked one's alike, as %o: swatch %s, chevron %j", (colors, swatch, chevron) => {
    render({
      colors,
      folders: [{ id: "g-work", name: "Work", filePaths: [], color: "#ff0000" }],
      linked: [{ folder: { id: "g-other", name: "Other", filePaths: [], color: "#ff0000" }, source: "Beta" }],
    });
    for (const id of ["g-work", "g-other"]) {
      const header = mounted.host.querySelector(`[data-group-id="${id}"]`)!;
      expect(header.querySelector(".sidebar-folder__swatch") !== null).toBe(swatch);
      expect(header.querySelector<HTMLElement>(".sidebar-folder__chevron")!.style.color).toBe(chevron);
    }
  });
});

describe("a Project with nothing in its Folders list", () => {
  const field = () => mounted.host.querySelector<HTMLInputElement>('input[aria-label="Folder name"]');
  const press = (key: string) => act(() => field()!.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true })));
  const type = (value: string) =>
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(field(), value);
      field()!.dispatchEvent(new Event("input", { bubbles: true }));
    });
  const newFolderButton = () => [...mounted.host.querySelectorAll("button")].find((button) => button.textContent === "New Folder");

  it("says so, and shows nothing at all without a way to make a Folder", () => {
    render({ folders: [], onCreateFolder: vi.fn() });
    expect(mounted.host.textContent).toContain("No files or folders yet.");
    render({ folders: [] });
    expect(mounted.host.textContent).toBe("");
  });

  it("names a new Folder in its field: Enter makes it and the field goes", async () => {
    const onCreateFolder = vi.fn(async () => true);
    render({ folders: [], onCreateFolder });
    act(() => newFolderButton()!.click());
    expect(field()!.placeholder).toBe("Folder name…");
    expect(document.activeElement).toBe(field());
    type("Plans");
    await act(async () => press("Enter"));
    expect(onCreateFolder).toHaveBeenCalledWith("Plans");
    expect(field()).toBeNull();
  });

  it("keeps the field with its text selected when the Folder is not made", async () => {
    const onCreateFolder = vi.fn(async () => false);
    render({ folders: [], onCreateFolder });
    act(() => newFolderButton()!.click());
    type("Taken");
    await act(async () => press("Enter"));
    await act(() => new Promise((done) => requestAnimationFrame(() => done(undefined))));
    expect(field()!.value).toBe("Taken");
    expect([field()!.selectionStart, field()!.selectionEnd]).toEqual([0, 5]);
  });

  it.each([
    ["Escape", () => press("Escape")],
    ["leaving the field", () => act(() => field()!.blur())],
  ])("cancels on %s without making anything", (_, leave) => {
    const onCreateFolder = vi.fn(async () => true);
    render({ folders: [], onCreateFolder });
    act(() => newFolderButton()!.click());
    type("Half typed");
    leave();
    expect(onCreateFolder).not.toHaveBeenCalled();
    expect(field()).toBeNull();
    expect(mounted.host.textContent).toContain("No files or folders yet.");
  });

  it("offers New Folder only while the Project has no Folders", () => {
    render({ onCreateFolder: vi.fn() });
    expect(newFolderButton()).toBeUndefined();
  });
});

describe("dragging a Folder header", () => {
  it("presses the header as a header drag, marks the place among the headers, and the ending click toggles nothing", () => {
    const drag = new TreeDrag();
    const props = render({
      drag,
      folders: [
        { id: "g-work", name: "Work", filePaths: [] },
        { id: "g-home", name: "Home", filePaths: [] },
      ],
    });
    const header = mounted.host.querySelector<HTMLElement>('[data-group-drop-id="g-work"]')!;
    act(() => header.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, button: 0, clientX: 0, clientY: 0 })));
    expect(drag.state.get()).toMatchObject({ path: "g-work", kind: "header" });
    expect(mounted.host.querySelector("[data-folder-headers]")).not.toBeNull();
    act(() => void drag.move({ x: 0, y: 40 }, { kind: "folderHeaders", index: 2, shown: ["g-work", "g-home"] }));
    const section = mounted.host.querySelector(".sidebar-folders")!;
    expect([...section.children].map((child) => child.className)).toEqual(["sidebar-folder", "sidebar-folder", "sidebar-drop-line"]);
    expect(header.className).toContain("sidebar-folder__header--dragging");
    act(() => void drag.release());
    act(() => header.click());
    expect(props.controller.headerClicks.click).not.toHaveBeenCalled();
    act(() => header.click());
    expect(props.controller.headerClicks.click).toHaveBeenCalledWith("g-work");
  });
});

describe("a Folder's document being dragged", () => {
  it("is marked once the drag is under way, and only that row", () => {
    const drag = new TreeDrag();
    render({ drag });
    const marked = () => [...mounted.host.querySelectorAll<HTMLElement>(".sidebar-list__row--dragging")].map((row) => row.dataset.groupFile);
    act(() => drag.press("/w/b.md", "file", { x: 0, y: 0 }, null, "g-work"));
    expect(marked()).toEqual([]);
    act(() => void drag.move({ x: 0, y: 40 }, null));
    expect(marked()).toEqual(["/w/b.md"]);
    act(() => drag.cancel());
    expect(marked()).toEqual([]);
  });
});
