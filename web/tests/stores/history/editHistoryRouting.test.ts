import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppHistory, createEditHistoryRouter, type EditDirection, type HistoryEntry } from "../../../src/stores/history";
import { NoticeCenter } from "../../../src/stores/notices";

let clock: number;
let history: AppHistory;
let documentCommands: EditDirection[];
let focused: boolean;
let remove: () => void;
let field: HTMLInputElement;
let router: ReturnType<typeof createEditHistoryRouter>;

const trash: HistoryEntry = { type: "panelTrash", filePath: "/a.md", area: "notes", itemIds: ["n1"], deletedAt: "2026-03-04T09:00:00.000Z" };
const press = (target: EventTarget, shiftKey = false) => {
  const event = new KeyboardEvent("keydown", { key: "z", code: "KeyZ", ctrlKey: true, shiftKey, bubbles: true, cancelable: true });
  target.dispatchEvent(event);
  return event;
};

beforeEach(() => {
  clock = 1_000;
  documentCommands = [];
  focused = true;
  const notices = new NoticeCenter<HistoryEntry>();
  history = new AppHistory(notices, { undo: { panelTrash: () => true, boardMove: () => true } }, { now: () => clock });
  router = createEditHistoryRouter({ history, now: () => clock, runDocumentCommand: (direction) => documentCommands.push(direction), hasFocus: () => focused });
  remove = router.install();
  field = document.body.appendChild(document.createElement("input"));
  field.focus();
});
afterEach(() => {
  remove();
  field.remove();
});

describe("Ctrl+Z capture", () => {
  it("undoes a fresh trash even while a text field has focus", async () => {
    history.record(trash);
    const event = press(field);
    expect(event.defaultPrevented).toBe(true);
    await vi.waitFor(() => expect(history.getState().undo).toEqual([]));
  });

  it("leaves Ctrl+Z to the field once the user typed after the entry", () => {
    history.record(trash);
    clock += 10;
    field.dispatchEvent(new Event("input", { bubbles: true }));
    expect(press(field).defaultPrevented).toBe(false);
    expect(history.getState().undo).toHaveLength(1);
  });

  it.each([
    ["an entry of another kind", { type: "boardMove", undoId: "b", previousBoards: [] } as HistoryEntry, false],
    ["a redo of a trash (not captured)", trash, true],
  ])("does not take the press for %s", (_name, entry, shift) => {
    history.record(entry);
    expect(press(document.body, shift).defaultPrevented).toBe(false);
  });
});

describe("menu Undo and Redo", () => {
  it("runs only the document's command for the press the menu echoes, when nothing handled it", () => {
    press(field);
    clock += 100;
    router.handleMenuEditHistory("undo");
    expect(documentCommands).toEqual(["undo"]);
  });

  it("does nothing more for an echoed press the history took", async () => {
    history.record(trash);
    press(field);
    router.handleMenuEditHistory("undo");
    expect(documentCommands).toEqual([]);
    await vi.waitFor(() => expect(history.getState().undo).toEqual([]));
  });

  it("sends a synthetic press to the focused element otherwise, then falls back to the document", async () => {
    const seen: string[] = [];
    field.addEventListener("keydown", (event) => seen.push(`${event.shiftKey ? "Shift+" : ""}${event.ctrlKey ? "Ctrl+" : ""}${event.code}`));
    press(field);
    clock += 600;
    router.handleMenuEditHistory("redo");
    expect(seen).toEqual(["Ctrl+KeyZ", "Shift+Ctrl+KeyZ"]);
    expect(documentCommands).toEqual(["redo"]);

    history.record(trash);
    router.handleMenuEditHistory("undo");
    expect(documentCommands).toEqual(["redo"]);
    await vi.waitFor(() => expect(history.getState().undo).toEqual([]));
  });

  it("ignores the menu while the window is not focused", () => {
    focused = false;
    router.handleMenuEditHistory("undo");
    expect(documentCommands).toEqual([]);
  });
});
