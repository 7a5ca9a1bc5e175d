import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createKeyDispatcher, type KeyDispatcherDeps } from "../../../src/app/navigation";
import type { HistoryEntry } from "../../../src/stores/history";
import { ShortcutBindings } from "../../../src/stores/shortcuts";

// The page as the dispatcher sees it: a text field, the editor, a plain button.
beforeEach(() => {
  document.body.innerHTML = `
    <input id="field" />
    <div class="ProseMirror" contenteditable="true" id="editor"></div>
    <button id="plain">x</button>`;
});
afterEach(() => {
  document.body.innerHTML = "";
});

function setup(overrides: Partial<KeyDispatcherDeps> = {}) {
  const calls: string[] = [];
  const record = (name: string) => () => void calls.push(name);
  const bindings = new ShortcutBindings();
  const deps: KeyDispatcherDeps = {
    matches: (event, id) => bindings.matchesAction(event, id),
    inRepair: () => false,
    back: record("back"),
    forward: record("forward"),
    toggleLast: record("toggleLast"),
    switchMode: (mode) => calls.push(`mode:${mode}`),
    toggleSidebar: (side) => calls.push(`sidebar:${side}`),
    newFile: record("newFile"),
    openSettings: (tab) => calls.push(`settings:${tab ?? "general"}`),
    newestEntry: () => undefined,
    changePending: () => false,
    runHistory: (direction) => calls.push(`history:${direction}`),
    runEditorHistory: (direction) => (calls.push(`editor:${direction}`), true),
    editorShowsDocument: () => true,
    leaveEditor: record("leaveEditor"),
    dismissErrorToast: () => false,
    escapeAction: record("escape"),
    overlayOpen: () => false,
    ...overrides,
  };
  const listener = createKeyDispatcher(deps);
  document.addEventListener("keydown", listener);
  const press = (target: string, init: KeyboardEventInit) => {
    const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
    document.getElementById(target)!.dispatchEvent(event);
    return event.defaultPrevented;
  };
  return { calls, press, stop: () => document.removeEventListener("keydown", listener) };
}

const ctrlZ = { key: "z", code: "KeyZ", ctrlKey: true };
const ctrlShiftZ = { ...ctrlZ, shiftKey: true };
const altLeft = { key: "ArrowLeft", code: "ArrowLeft", altKey: true };
const escape = { key: "Escape", code: "Escape" };
const archive = { type: "fileArchive" } as HistoryEntry;
const edit = { type: "documentEdit", undoId: "u", filePath: "/a.md" } as HistoryEntry;
const rename = { type: "fileRename", undoId: "n", fromPath: "/a.md", toPath: "/b.md" } as HistoryEntry;

describe("Ctrl+Z and Shift+Ctrl+Z", () => {
  it.each(["field", "editor"])("are never taken in a text field (%s), whatever the history holds", (target) => {
    const t = setup({ newestEntry: () => archive });
    expect([t.press(target, ctrlZ), t.press(target, ctrlShiftZ)]).toEqual([false, false]);
    expect(t.calls).toEqual([]);
    t.stop();
  });

  it.each<[string, HistoryEntry | undefined, boolean, string]>([
    ["an archive is undone before the editor", archive, true, "history:undo"],
    ["a rename is undone before the editor", rename, true, "history:undo"],
    ["an editor change goes to the editor", edit, true, "editor:undo"],
    ["with no document in the editor, the newest entry", edit, false, "history:undo"],
    ["with nothing recorded, the editor", undefined, true, "editor:undo"],
  ])("outside text fields: %s", (_name, newest, showsDocument, expected) => {
    const t = setup({ newestEntry: () => newest, editorShowsDocument: () => showsDocument });
    expect(t.press("plain", ctrlZ)).toBe(true);
    expect(t.calls).toEqual([expected]);
    t.stop();
  });

  it("undoes a change still being recorded before the editor's newest edit; redo keeps to the editor", () => {
    const t = setup({ newestEntry: () => edit, changePending: () => true });
    t.press("plain", ctrlZ);
    t.press("plain", ctrlShiftZ);
    expect(t.calls).toEqual(["history:undo", "editor:redo"]);
    t.stop();
  });

  it.each(["undo", "redo"] as const)("an editor with nothing to %s leaves the press to the history", (direction) => {
    const t = setup({ newestEntry: () => edit, runEditorHistory: (d) => (t.calls.push(`editor:${d}`), false) });
    t.press("plain", direction === "undo" ? ctrlZ : ctrlShiftZ);
    expect(t.calls).toEqual([`editor:${direction}`, `history:${direction}`]);
    t.stop();
  });

  it.each<[string, HistoryEntry]>([
    ["a file relocation", { type: "fileRelocation", undoId: "r" } as HistoryEntry],
    ["a rename", rename],
  ])("redoes %s before the editor", (_name, newest) => {
    const t = setup({ newestEntry: (direction) => (direction === "redo" ? newest : undefined) });
    t.press("plain", ctrlShiftZ);
    expect(t.calls).toEqual(["history:redo"]);
    t.stop();
  });
});

describe("Back, Forward and the view keys", () => {
  it("go back and forward outside text fields only", () => {
    const t = setup();
    expect(t.press("plain", altLeft)).toBe(true);
    t.press("plain", { key: "ArrowRight", code: "ArrowRight", altKey: true });
    expect(t.press("field", altLeft)).toBe(false);
    expect(t.press("editor", altLeft)).toBe(false);
    expect(t.calls).toEqual(["back", "forward"]);
    t.stop();
  });

  it("toggle the sidebars and make new files from anywhere", () => {
    const t = setup();
    t.press("editor", { key: "[", code: "BracketLeft", ctrlKey: true });
    t.press("plain", { key: "]", code: "BracketRight", ctrlKey: true });
    t.press("field", { key: "n", code: "KeyN", ctrlKey: true });
    expect(t.calls).toEqual(["sidebar:left", "sidebar:right", "newFile"]);
    t.stop();
  });

  it("open Settings from the keys the native menu left to the page, even in a text field", () => {
    const t = setup();
    expect(t.press("field", { key: ",", code: "Comma", ctrlKey: true })).toBe(true);
    expect(t.press("editor", { key: "/", code: "Slash", ctrlKey: true })).toBe(true);
    expect(t.calls).toEqual(["settings:general", "settings:shortcuts"]);
    t.stop();
  });

  it("swallow every key in repair", () => {
    const t = setup({ inRepair: () => true });
    expect(t.press("plain", altLeft)).toBe(true);
    expect(t.calls).toEqual([]);
    t.stop();
  });
});

describe("Escape", () => {
  it.each<[string, string, Partial<KeyDispatcherDeps>, string[], boolean]>([
    ["in the editor, leaves it", "editor", {}, ["leaveEditor"], true],
    ["in another field, is the field's", "field", {}, [], false],
    ["with an error toast, dismisses only the toast", "plain", { dismissErrorToast: () => true }, [], true],
    ["with a dialog open, does nothing", "plain", { overlayOpen: () => true }, [], false],
    ["otherwise, runs the Escape action", "plain", {}, ["escape"], true],
  ])("%s", (_name, target, overrides, calls, taken) => {
    const t = setup(overrides);
    expect(t.press(target, escape)).toBe(taken);
    expect(t.calls).toEqual(calls);
    t.stop();
  });

  it("is left alone when a view already handled it", () => {
    const t = setup();
    document.getElementById("plain")!.addEventListener("keydown", (event) => event.preventDefault());
    t.press("plain", escape);
    expect(t.calls).toEqual([]);
    t.stop();
  });

  it("leaves the editor even when the editor's keymap answered it", () => {
    const t = setup();
    document.getElementById("editor")!.addEventListener("keydown", (event) => event.preventDefault());
    t.press("editor", escape);
    expect(t.calls).toEqual(["leaveEditor"]);
    t.stop();
  });
});

describe("zones, their arrow keys and the Project tabs", () => {
  const zoneDeps = (calls: string[], handled = true): Partial<KeyDispatcherDeps> => ({
    moveZone: (step) => calls.push(`zone:${step}`),
    zoneKey: (key) => (calls.push(`key:${key}`), handled),
    projectTab: (position) => calls.push(`tab:${position}`),
  });

  it.each([
    ["Tab on a plain control moves to the next zone", "plain", { key: "Tab", code: "Tab" }, ["zone:1"]],
    ["Shift+Tab moves to the previous zone", "plain", { key: "Tab", code: "Tab", shiftKey: true }, ["zone:-1"]],
    ["Tab the editor left alone moves the zone too", "editor", { key: "Tab", code: "Tab" }, ["zone:1"]],
    ["Tab in a text field stays the field's", "field", { key: "Tab", code: "Tab" }, []],
    ["an arrow outside fields goes to the zone", "plain", { key: "ArrowDown", code: "ArrowDown" }, ["key:ArrowDown"]],
    ["an arrow in a text field stays the field's", "field", { key: "ArrowDown", code: "ArrowDown" }, []],
    ["an arrow in the editor stays the editor's", "editor", { key: "ArrowUp", code: "ArrowUp" }, []],
    ["Enter on a button is the button's own press", "plain", { key: "Enter", code: "Enter" }, []],
    ["Ctrl+2 toggles the second Project", "plain", { key: "2", code: "Digit2", ctrlKey: true }, ["tab:1"]],
  ] as const)("%s", (_what, target, init, expected) => {
    const calls: string[] = [];
    const t = setup(zoneDeps(calls));
    t.press(target, init);
    t.stop();
    expect(calls).toEqual(expected);
  });

  it("leaves an arrow the zone did nothing with to the page, and takes none while a menu is open", () => {
    const calls: string[] = [];
    const idle = setup(zoneDeps(calls, false));
    expect(idle.press("plain", { key: "ArrowDown", code: "ArrowDown" })).toBe(false);
    idle.stop();
    const covered = setup({ ...zoneDeps(calls), overlayOpen: () => true });
    covered.press("plain", { key: "ArrowDown", code: "ArrowDown" });
    covered.press("plain", { key: "Tab", code: "Tab" });
    covered.stop();
    expect(calls).toEqual(["key:ArrowDown"]);
  });

  // Looking for an open overlay searches the whole page: in a long document
  // it took milliseconds at every key typed.
  it.each([
    ["a letter typed in the editor", "editor", { key: "x", code: "KeyX" }],
    ["Backspace in the editor", "editor", { key: "Backspace", code: "Backspace" }],
    ["Enter in the editor", "editor", { key: "Enter", code: "Enter" }],
    ["an arrow in the editor", "editor", { key: "ArrowDown", code: "ArrowDown" }],
    ["a letter in a text field", "field", { key: "x", code: "KeyX" }],
    ["a letter on a plain control", "plain", { key: "x", code: "KeyX" }],
  ] as const)("%s does not look for an open overlay", (_what, target, init) => {
    const calls: string[] = [];
    let looked = 0;
    const t = setup({ ...zoneDeps(calls), overlayOpen: () => (looked++, false) });
    t.press(target, init);
    t.stop();
    expect(looked).toBe(0);
    expect(calls).toEqual([]);
  });

  it("a Tab the editor handled (indenting a list item) stays there", () => {
    const calls: string[] = [];
    const t = setup(zoneDeps(calls));
    const editor = document.getElementById("editor")!;
    editor.addEventListener("keydown", (event) => event.preventDefault());
    t.press("editor", { key: "Tab", code: "Tab" });
    t.stop();
    expect(calls).toEqual([]);
  });
});

describe("the right panel's selected item", () => {
  const itemDeps = (calls: string[], selected: boolean): Partial<KeyDispatcherDeps> => ({
    rightItem: {
      selected: () => selected,
      activateAlternate: () => (calls.push("alternate"), true),
      clearToPlanner: () => calls.push("clearToPlanner"),
    },
  });

  it.each([
    ["Escape with an item selected clears it and goes to the planner", true, escape, ["clearToPlanner"]],
    ["Escape without one is the Escape action", false, escape, ["escape"]],
    ["Escape with the AI chat open is the Escape action even with an item selected", true, escape, ["escape"], true],
    ["Ctrl+Enter opens the selected item in the background", true, { key: "Enter", code: "Enter", ctrlKey: true }, ["alternate"]],
    ["Ctrl+Enter with nothing selected does nothing", false, { key: "Enter", code: "Enter", ctrlKey: true }, []],
  ] as const)("%s", (_what, selected, init, expected, chatOpen?: boolean) => {
    const calls: string[] = [];
    const t = setup({ ...itemDeps(calls, selected), escapeAction: () => calls.push("escape"), chatOpen: () => chatOpen === true });
    t.press("plain", init);
    t.stop();
    expect(calls).toEqual(expected);
  });

  it.each([
    ["Ctrl+G groups the picked items", { key: "g", code: "KeyG", ctrlKey: true }, true, ["group"]],
    ["Shift+Ctrl+G ungroups them", { key: "G", code: "KeyG", ctrlKey: true, shiftKey: true }, true, ["ungroup"]],
    ["Ctrl+G with nothing picked goes on", { key: "g", code: "KeyG", ctrlKey: true }, false, ["group"]],
  ] as const)("%s", (_what, init, taken, expected) => {
    const calls: string[] = [];
    const t = setup({
      rightItem: {
        selected: () => false,
        activateAlternate: () => false,
        clearToPlanner: () => undefined,
        group: () => (calls.push("group"), taken),
        ungroup: () => (calls.push("ungroup"), taken),
      },
    });
    const prevented = t.press("plain", init);
    t.stop();
    expect(calls).toEqual(expected);
    expect(prevented).toBe(taken);
  });

  it("Escape in the editor still only leaves the editor", () => {
    const calls: string[] = [];
    const t = setup({ ...itemDeps(calls, true), leaveEditor: () => calls.push("leaveEditor") });
    t.press("editor", escape);
    t.stop();
    expect(calls).toEqual(["leaveEditor"]);
  });
});

describe("the file and folder commands", () => {
  it.each([
    ["Ctrl+S saves", { key: "s", code: "KeyS", ctrlKey: true }, "file.save"],
    ["Ctrl+O opens a file", { key: "o", code: "KeyO", ctrlKey: true }, "file.open"],
    ["Shift+Ctrl+O adds a folder", { key: "O", code: "KeyO", ctrlKey: true, shiftKey: true }, "folder.open"],
    ["Shift+Ctrl+N makes a new folder", { key: "N", code: "KeyN", ctrlKey: true, shiftKey: true }, "folder.new"],
  ])("%s, also from a text field", (_case, press, command) => {
    const record = (name: string) => () => void calls.push(name);
    const calls: string[] = [];
    const t = setup({ fileCommands: { "file.save": record("file.save"), "file.open": record("file.open"), "folder.new": record("folder.new"), "folder.open": record("folder.open") } });
    expect(t.press("plain", press)).toBe(true);
    expect(t.press("editor", press)).toBe(true);
    expect(calls).toEqual([command, command]);
    t.stop();
  });
});

describe("the search command", () => {
  it.each([
    ["takes Ctrl+F when a search field was there", true, true],
    ["leaves Ctrl+F alone when none was", false, false],
  ])("%s", (_case, found, taken) => {
    let asked = 0;
    const t = setup({ search: () => (asked++, found) });
    expect(t.press("plain", { key: "f", code: "KeyF", ctrlKey: true })).toBe(taken);
    expect(asked).toBe(1);
    t.stop();
  });
});
