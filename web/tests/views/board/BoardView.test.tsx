import { afterEach, describe, expect, it, vi } from "vitest";
import type { BoardRecord } from "../../../src/model/appState/types";
import { defaultColumns } from "../../../src/model/planner";
import { BoardPicker, BoardView, type BoardViewProps } from "../../../src/views/board";
import { act } from "react";
import { click, fire, key, mount, pointer, setBox, type Mounted } from "../../ui/dom";

const board = (extra: Partial<BoardRecord> = {}): BoardRecord => {
  const columns = defaultColumns("b");
  columns[0] = { ...columns[0]!, filePaths: ["/a.md", "/b.md", "/done.md"] };
  return { id: "b", name: "Sprint", createdAt: "", columns, role: "optional", projectId: "p", ...extra };
};

function props(over: Partial<BoardViewProps> = {}): BoardViewProps {
  const handler = () => vi.fn();
  return {
    boards: [board()], activeBoardId: "b", activeBoardRole: "optional", fileDataMap: { "/done.md": { todoDone: true } },
    hideDoneTodos: true, showDoneCheckboxes: true, focusMode: false, activeFile: null, canRename: true, canDuplicate: true, canArchive: true,
    showColors: true, folderColors: {}, groupColorsEnabled: true, fileGroups: [], showIcons: true,
    onBoardsChange: handler(), onMoveBoardCard: handler(), onSelectFile: handler(), onSelectTaskSource: handler(), onToggleTodoDone: handler(),
    onToggleTask: handler(), onEditTask: handler(), onRemoveTaskRef: handler(), onEnsureFileDataLoaded: handler(), onCreateFileInColumn: vi.fn(async () => true), onRenameFile: vi.fn(async () => true), boardConsolidation: null, onConsolidateLegacyBoards: handler(),
    onSortColumnByCompletedAt: handler(), onAddColumnToPlanner: handler(), onRenameBoard: vi.fn(() => true), onDuplicateBoard: handler(), onArchiveBoard: handler(),
    onHideDoneTodosChange: handler(), onShowDoneCheckboxesChange: handler(), onFocusModeChange: handler(),
    ...over,
  };
}

let mounted: Mounted | undefined;
afterEach(async () => {
  mounted?.unmount();
  mounted = undefined;
  document.body.innerHTML = "";
  delete (document as { elementFromPoint?: unknown }).elementFromPoint;
  await new Promise((resolve) => setTimeout(resolve, 0));
});

const q = (selector: string) => mounted!.host.querySelector<HTMLElement>(selector)!;
const buttons = (selector: string) => [...mounted!.host.querySelectorAll<HTMLElement>(`${selector} button`)].map((b) => b.textContent);

describe("the board view", () => {
  it("reads No boards without any", () => {
    mounted = mount(<BoardView {...props({ boards: [] })} />);
    expect(mounted.host.textContent).toBe("No boards");
  });

  it.each([
    ["optional", { role: "optional" }, ["Rename board…", "Duplicate board", "Archive board…"]],
    ["a Project's default", { role: "default" }, ["Duplicate board"]],
    ["the workspace board", { role: "default", projectId: undefined }, []],
  ] as const)("offers the actions its role allows: %s", (_, extra, actions) => {
    mounted = mount(<BoardView {...props({ boards: [board(extra as Partial<BoardRecord>)], activeBoardRole: extra.role })} />);
    click(q('button[aria-label="Board settings"]'));
    expect(buttons(".board-settings-menu").filter((t) => !/^(Focus mode|Hide Done|Show Checkboxes)/.test(t ?? ""))).toEqual(actions);
  });

  it("never offers to delete the last column", () => {
    const single = board({ columns: [defaultColumns("b")[0]!] });
    mounted = mount(<BoardView {...props({ boards: [single] })} />);
    click(q('button[aria-label="Column settings"]'));
    expect(buttons(".board-column-menu")).not.toContain("Delete Column");
  });

  it.each([
    ["before a shown card", 1, ["/a.md", "indicator", "/b.md"]],
    ["past the shown cards, before the hidden done one", 2, ["/a.md", "/b.md", "indicator"]],
  ])("marks where a document dragged from the sidebar lands: %s", (_, index, order) => {
    mounted = mount(<BoardView {...props({ hideDoneTodos: true, boardDropTarget: { columnId: "b-todo", index } })} />);
    const rows = [...q('[data-board-column-id="b-todo"][data-board-id="b"]').querySelectorAll<HTMLElement>("li")];
    expect(rows.map((row) => row.dataset.cardPath ?? (row.classList.contains("board-drop-indicator") ? "indicator" : row.className))).toEqual(order);
  });

  it("a card dropped below the last shown card lands before the hidden done one", () => {
    const p = props();
    mounted = mount(<BoardView {...p} />);
    const doing = q('[data-board-column="b-doing"]');
    const todo = q('[data-board-column="b-todo"]');
    const [a, b] = [...todo.querySelectorAll<HTMLElement>("[data-raw-index]")];
    setBox(a!, { left: 0, top: 0, width: 200, height: 20 });
    setBox(b!, { left: 0, top: 20, width: 200, height: 20 });
    document.elementFromPoint = ((x: number) => (x > 300 ? doing : todo)) as typeof document.elementFromPoint;
    pointer(a!, "pointerdown", { x: 10, y: 10 });
    pointer(window, "pointermove", { x: 10, y: 80 });
    pointer(window, "pointerup", { x: 10, y: 80 });
    expect(p.onMoveBoardCard).toHaveBeenCalledWith("b", { kind: "file", filePath: "/a.md" }, "b-todo", "b-todo", 2);
  });

  it("without a move handler moves the dropped card on the board itself", () => {
    const p = props();
    delete p.onMoveBoardCard;
    mounted = mount(<BoardView {...p} />);
    const todo = q('[data-board-column="b-todo"]');
    const [a, b] = [...todo.querySelectorAll<HTMLElement>("[data-raw-index]")];
    setBox(a!, { left: 0, top: 0, width: 200, height: 20 });
    setBox(b!, { left: 0, top: 20, width: 200, height: 20 });
    document.elementFromPoint = (() => todo) as typeof document.elementFromPoint;
    pointer(a!, "pointerdown", { x: 10, y: 10 });
    pointer(window, "pointermove", { x: 10, y: 80 });
    pointer(window, "pointerup", { x: 10, y: 80 });
    expect(p.onBoardsChange).toHaveBeenCalledTimes(1);
    const change = vi.mocked(p.onBoardsChange).mock.calls[0]![0];
    const moved = change([board()])[0]!.columns[0]!;
    expect(moved.cardOrder?.map((c) => c.filePath)).toEqual(["/b.md", "/a.md", "/done.md"]);
  });

  it.each([
    ["a Folder's colour wins over the folder colour", {}, "/a.md", "rgb(255, 0, 0)", true],
    ["the folder colour without a coloured Folder", {}, "/b.md", "rgb(0, 0, 255)", true],
    ["the folder colour while Folder colours are off", { groupColorsEnabled: false }, "/a.md", "rgb(0, 0, 255)", true],
    ["no tint on the active file, only the border", { activeFile: "/a.md" }, "/a.md", "rgb(255, 0, 0)", false],
    ["nothing while both colour settings are off", { groupColorsEnabled: false, showColors: false }, "/a.md", "", false],
  ] as const)("colours a card: %s", (_, over, path, border, tinted) => {
    const fileGroups = [{ filePaths: ["/a.md"] }, { color: "#ff0000", filePaths: ["/a.md"] }, { color: "#00ff00", filePaths: ["/a.md"] }];
    mounted = mount(<BoardView {...props({ fileGroups, folderColors: { "/": "#0000ff" }, ...over })} />);
    const card = q(`[data-card-path="${path}"]`);
    expect(card.style.borderLeftColor).toBe(border);
    expect(card.style.backgroundColor !== "").toBe(tinted);
    if (tinted) expect(card.style.backgroundColor).toBe(border.replace("rgb(", "rgba(").replace(")", ", 0.125)"));
  });

  it.each([
    ["a check box while Show Checkboxes is on", { showDoneCheckboxes: true }, ["checkbox"]],
    ["an icon while only Show Icons is on", { showDoneCheckboxes: false }, ["icon"]],
    ["neither while both are off", { showDoneCheckboxes: false, showIcons: false }, []],
  ] as const)("gives a file card %s", (_, over, marks) => {
    mounted = mount(<BoardView {...props(over)} />);
    const card = q('[data-card-path="/a.md"]');
    expect([card.querySelector('input[type="checkbox"]') && "checkbox", card.querySelector(".board-card-icon") && "icon"].filter(Boolean)).toEqual(marks);
  });

  it("marks the column a drag run by the host rests over", () => {
    mounted = mount(<BoardView {...props({ dragOverColumnId: "b-doing" })} />);
    expect([...mounted.host.querySelectorAll<HTMLElement>(".board-column--drag-over")].map((c) => c.dataset.boardColumn)).toEqual(["b-doing"]);
  });

  it("edits a task card's text in place, selected: Enter saves the trimmed text, Escape and blank keep it", () => {
    const withTask = board();
    withTask.columns[1] = { ...withTask.columns[1]!, taskRefs: [{ taskId: "t1", filePath: "/a.md" }] };
    const p = props({ boards: [withTask], fileDataMap: { "/a.md": { tasks: [{ id: "t1", content: "Call Sam" }] } } });
    mounted = mount(<BoardView {...p} />);
    const label = () => q('[data-task-id="t1"] .board-card-label');
    const field = () => q('[data-task-id="t1"] textarea') as HTMLTextAreaElement | null;
    const type = (text: string) =>
      act(() => {
        Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!.call(field(), text);
        field()!.dispatchEvent(new Event("input", { bubbles: true }));
      });
    expect(label().closest("li")!.title).toBe("Call Sam — a");

    fire(label(), new MouseEvent("dblclick", { bubbles: true }));
    expect([field()!.value, field()!.selectionStart, field()!.selectionEnd]).toEqual(["Call Sam", 0, 8]);
    type("Other");
    key(field()!, "Escape");
    expect(field()).toBeNull();
    fire(label(), new MouseEvent("dblclick", { bubbles: true }));
    type("  ");
    key(field()!, "Enter");
    fire(label(), new MouseEvent("dblclick", { bubbles: true }));
    type(" Call Ann ");
    key(field()!, "Enter");
    expect(p.onEditTask).toHaveBeenCalledTimes(1);
    expect(p.onEditTask).toHaveBeenCalledWith("t1", "/a.md", "Call Ann");
  });

  it("renames a file card in place: blank keeps the old name, a failed rename keeps the field, one rename at a time", async () => {
    let finish: (done: boolean) => void = () => undefined;
    const onRenameFile = vi.fn(() => new Promise<boolean>((resolve) => (finish = resolve)));
    mounted = mount(<BoardView {...props({ onRenameFile })} />);
    const label = () => q('[data-card-path="/a.md"] .board-card-label');
    const field = () => q('[data-card-path="/a.md"] input[aria-label="File name"]') as HTMLInputElement | null;
    const type = (text: string) =>
      act(() => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(field(), text);
        field()!.dispatchEvent(new Event("input", { bubbles: true }));
      });

    fire(label(), new MouseEvent("dblclick", { bubbles: true }));
    expect([field()!.value, field()!.selectionStart, field()!.selectionEnd]).toEqual(["a", 0, 1]);
    type("   ");
    key(field()!, "Enter");
    expect(onRenameFile).not.toHaveBeenCalled();
    expect(field()).toBeNull();

    fire(label(), new MouseEvent("dblclick", { bubbles: true }));
    type(" Alpha ");
    key(field()!, "Enter");
    key(field()!, "Enter");
    expect(onRenameFile).toHaveBeenCalledTimes(1);
    expect(onRenameFile).toHaveBeenCalledWith("/a.md", "Alpha");
    await act(async () => finish(false));
    expect(field()).not.toBeNull();
    key(field()!, "Enter");
    await act(async () => finish(true));
    expect(field()).toBeNull();
  });

  it("imports legacy Folder boards from the default board's settings", () => {
    const offer = {
      projectId: "p", projectName: "Launch", destinationBoardId: "b", destinationBoardName: "Launch",
      sources: [
        { boardId: "l1", boardName: "Design", groupName: "Design", cardCount: 1, columnCount: 3, sharedProjectNames: ["Home"], plannerReferenceCount: 2 },
        { boardId: "l2", boardName: "Ops board", groupName: "Ops", cardCount: 4, columnCount: 1, sharedProjectNames: [], plannerReferenceCount: 0 },
      ],
    };
    const p = props({ activeBoardRole: "default", boardConsolidation: offer });
    mounted = mount(<BoardView {...p} />);
    click(q('button[aria-label="Board settings"]'));
    click([...document.querySelectorAll<HTMLElement>(".board-settings-menu button")].find((b) => b.textContent === "Import legacy Folder Boards…")!);
    const dialog = document.querySelector<HTMLElement>('[aria-label="Import legacy Folder Boards"]')!;
    const main = () => [...dialog.querySelectorAll<HTMLButtonElement>(".dialog-actions button")].at(-1)!;
    const summary = () => dialog.querySelector(".board-import-summary")!.textContent;
    expect(dialog.textContent).toContain("Choose Folders to merge into Launch / Launch. Existing columns and cards stay in place;");
    expect([...dialog.querySelectorAll("li")].map((li) => li.textContent)).toEqual([
      "Design1 card · 3 columnsShared with Home; retirement hides this linked Board there too.Used by 2 Planner references; Planner keeps the exact link and can still open its retired recovery view.",
      "Ops · Ops board4 cards · 1 column",
    ]);
    expect([summary(), main().textContent, main().disabled]).toEqual(["Select at least one Folder Board.", "Import selected boards", true]);
    const boxes = [...dialog.querySelectorAll<HTMLInputElement>('input[type="checkbox"]')];
    click(boxes[1]!);
    expect([summary(), main().textContent]).toEqual(["4 source cards from 1 board will be checked for import. 1 board will then be retired from Board navigation.", "Import and retire 1 board"]);
    click(boxes[0]!);
    expect(main().textContent).toBe("Import and retire 2 boards");
    click(main());
    expect(p.onConsolidateLegacyBoards).toHaveBeenCalledWith({ projectId: "p", destinationBoardId: "b", sourceBoardIds: ["l1", "l2"] });
  });

  it("asks before archiving an optional board, naming it in quotation marks", () => {
    const p = props();
    mounted = mount(<BoardView {...p} />);
    click(q('button[aria-label="Board settings"]'));
    click([...document.querySelectorAll<HTMLElement>(".board-settings-menu button")].find((b) => b.textContent === "Archive board…")!);
    const dialog = document.querySelector<HTMLElement>('[role="dialog"], .confirm-dialog, .dialog')!;
    expect(dialog.textContent).toContain("Archive board?");
    expect(dialog.textContent).toContain("“Sprint” will leave the Board navigator. Its columns, cards, IDs, and Planner references are retained for recovery.");
    expect(p.onArchiveBoard).not.toHaveBeenCalled();
    click([...dialog.querySelectorAll<HTMLButtonElement>("button")].find((b) => b.textContent === "Archive board")!);
    expect(p.onArchiveBoard).toHaveBeenCalledWith("b");
  });

  it("offers no import on an optional board", () => {
    mounted = mount(<BoardView {...props({ boardConsolidation: { projectId: "p", projectName: "P", destinationBoardId: "b", destinationBoardName: "B", sources: [] } })} />);
    click(q('button[aria-label="Board settings"]'));
    expect(buttons(".board-settings-menu")).not.toContain("Import legacy Folder Boards…");
  });
});

describe("the Boards picker's Folder filter", () => {
  it("toggles a Folder, shows one alone by its name, and shows all again", () => {
    const filter = { items: [{ id: "g1", label: "Design", shown: true }, { id: "g2", label: "Ops", shown: false }], onToggle: vi.fn(), onShowOnly: vi.fn(), onShowAll: vi.fn() };
    mounted = mount(<BoardPicker allSidebarProjects={null} folderFilter={filter} entries={[]} currentBoardId={null} contextLabel="Launch" onChoose={vi.fn()} onNewBoard={vi.fn()} onClose={vi.fn()} />);
    const group = q('[role="group"][aria-label="Show folders"]');
    const checks = [...group.querySelectorAll<HTMLInputElement>('input[type="checkbox"]')];
    expect(checks.map((c) => `${c.getAttribute("aria-label")}:${c.checked}`)).toEqual(["Show Design on the Board:true", "Show Ops on the Board:false"]);
    click(checks[0]!);
    expect(filter.onToggle).toHaveBeenCalledWith("g1");
    click(group.querySelector<HTMLElement>('[title="Show only Ops"]')!);
    expect(filter.onShowOnly).toHaveBeenCalledWith("g2");
    click([...group.querySelectorAll<HTMLButtonElement>("button")].find((b) => b.textContent === "All")!);
    expect(filter.onShowAll).toHaveBeenCalled();
  });
});

describe("the Boards picker's keyboard", () => {
  it("focuses the current board on opening, moves with the arrows, Home and End, and gives the focus back on closing", () => {
    const opener = document.body.appendChild(document.createElement("button"));
    opener.focus();
    const entries = ["a", "b", "c"].map((id) => ({ boardId: id, label: id.toUpperCase(), section: "other" as const, context: "Project · Launch", status: "" }));
    mounted = mount(<BoardPicker allSidebarProjects={null} folderFilter={null} entries={entries} currentBoardId="b" contextLabel="Launch" onChoose={vi.fn()} onNewBoard={vi.fn()} onClose={vi.fn()} />);
    const focused = () => (document.activeElement as HTMLElement).textContent;
    expect((document.activeElement as HTMLElement).dataset.boardId).toBe("b");
    const picker = q(".board-picker");
    key(picker, "ArrowDown");
    expect((document.activeElement as HTMLElement).dataset.boardId).toBe("c");
    key(picker, "End");
    expect(focused()).toBe("New Project Board");
    key(picker, "Home");
    expect((document.activeElement as HTMLElement).dataset.boardId).toBe("a");
    key(picker, "ArrowUp");
    expect(focused()).toBe("New Project Board");
    mounted.unmount();
    mounted = undefined;
    expect(document.activeElement).toBe(opener);
    opener.remove();
  });
});

describe("the Boards picker's Projects", () => {
  it("offers All Projects in the sidebar when asked, and hands its change on", () => {
    const onChange = vi.fn();
    mounted = mount(
      <BoardPicker allSidebarProjects={{ checked: false, onChange }} folderFilter={null} entries={[]} currentBoardId={null} contextLabel="A" onChoose={vi.fn()} onNewBoard={vi.fn()} onClose={vi.fn()} />,
    );
    const group = q('[role="group"][aria-label="Projects on the Board"]');
    expect(group.textContent).toContain("All Projects in the sidebar");
    click(group.querySelector<HTMLInputElement>('input[type="checkbox"]')!);
    expect(onChange).toHaveBeenCalledWith(true);
    mounted.unmount();
    mounted = mount(<BoardPicker allSidebarProjects={null} folderFilter={null} entries={[]} currentBoardId={null} contextLabel="A" onChoose={vi.fn()} onNewBoard={vi.fn()} onClose={vi.fn()} />);
    expect(mounted.host.querySelector('[aria-label="Projects on the Board"]')).toBeNull();
  });
});

describe("closing the Boards picker", () => {
  it("stays open for a press on the Board button (which toggles it) or a dialog, and closes for a press elsewhere", () => {
    const onClose = vi.fn();
    const outside = document.createElement("div");
    outside.innerHTML = '<button data-board-picker-anchor="">Board</button><div class="dialog-overlay"><p>Sure?</p></div><p class="elsewhere">x</p>';
    document.body.append(outside);
    mounted = mount(<BoardPicker allSidebarProjects={null} folderFilter={null} entries={[]} currentBoardId={null} contextLabel="A" onChoose={vi.fn()} onNewBoard={vi.fn()} onClose={onClose} />);
    pointer(outside.querySelector("[data-board-picker-anchor]")!, "pointerdown");
    pointer(outside.querySelector(".dialog-overlay p")!, "pointerdown");
    expect(onClose).not.toHaveBeenCalled();
    pointer(outside.querySelector(".elsewhere")!, "pointerdown");
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
