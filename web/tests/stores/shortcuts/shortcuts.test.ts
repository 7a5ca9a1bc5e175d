import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  acceleratorForm,
  combinationFromEvent,
  displayCombination,
  isValidCombination,
  REFERENCE_SHORTCUTS,
  SHORTCUT_ACTIONS,
  ShortcutBindings,
  type KeyPress,
} from "../../../src/stores/shortcuts";
import { FakeShell, removeShell } from "../../platform/fakeShell";

const press = (code: string, held: Partial<Omit<KeyPress, "code">> = {}): KeyPress => ({ code, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...held });

describe("combination texts", () => {
  it.each([
    [press("KeyO", { ctrlKey: true, shiftKey: true }), "Shift+Cmd+O"],
    [press("ArrowLeft", { altKey: true }), "Alt+Left"],
    [press("Digit3", { ctrlKey: true, shiftKey: true }), "Shift+Cmd+3"],
    [press("BracketLeft", { ctrlKey: true }), "Cmd+["],
    [press("NumpadEnter", { ctrlKey: true }), "Cmd+Enter"],
    [press("F12"), "F12"],
    [press("KeyA", { metaKey: true, ctrlKey: true, altKey: true, shiftKey: true }), "Ctrl+Alt+Shift+Cmd+A"],
    [press("ShiftLeft", { shiftKey: true }), null],
    [press("F21"), null],
    [press("IntlBackslash"), null],
  ])("a key press %j reads as %j", (event, combo) => {
    expect(combinationFromEvent(event)).toBe(combo);
  });

  it.each([
    ["Shift+Cmd+O", true],
    ["Cmd+Shift+K", false],
    ["Cmd+Cmd+K", false],
    ["F20", true],
    ["F21", false],
    ["Cmd+a", false],
    ["Cmd+", false],
    ["RightCmd+Space", true],
    ["Fn+Space", true],
    ["Hyper+K", false],
    ["", false],
    [`Ctrl+Alt+Shift+Cmd+${"x".repeat(22)}`, false],
    [42, false],
  ])("isValidCombination(%j) is %s", (combo, valid) => {
    expect(isValidCombination(combo)).toBe(valid);
  });

  it.each([
    ["Shift+Cmd+O", "Ctrl+Shift+O", "Shift+CmdOrCtrl+O"],
    ["Alt+Left", "Alt+←", "Alt+Left"],
    ["Ctrl+Cmd+Escape", "Ctrl+Super+Esc", "Ctrl+CmdOrCtrl+Escape"],
    ["Cmd+,", "Ctrl+,", "CmdOrCtrl+,"],
    ["RightCmd+Space", "Right Ctrl Space", "RightCmd+Space"],
  ])("%s shows as %j and in menus as %j", (combo, shown, accelerator) => {
    expect(displayCombination(combo)).toBe(shown);
    expect(acceleratorForm(combo)).toBe(accelerator);
  });
});

describe("shortcut registry", () => {
  let bindings: ShortcutBindings;
  beforeEach(() => {
    bindings = new ShortcutBindings();
  });

  it("lists every action once with valid defaults, back and forward on Alt+arrows", () => {
    const ids = SHORTCUT_ACTIONS.map((action) => action.id);
    expect(new Set(ids).size).toBe(ids.length);
    expect(ids).toHaveLength(37);
    expect(SHORTCUT_ACTIONS.every((action) => action.defaults.every(isValidCombination))).toBe(true);
    expect(bindings.bindingsOf("file.back")).toEqual(["Alt+Left"]);
    expect(bindings.bindingsOf("browser.forward")).toEqual(["Alt+Right"]);
  });

  it("writes the fixed reference keys in the Linux names the bindings show", () => {
    expect(REFERENCE_SHORTCUTS.map((row) => [row.keys, row.label])).toEqual([
      ["Ctrl+Z / Ctrl+Shift+Z", "Undo / Redo"],
      ["Ctrl+C Ctrl+X Ctrl+V Ctrl+A", "Copy, cut, paste, select all"],
      ["Esc", "Leave the editor, then cycle views"],
      ["← → ↑ ↓", "Move within the focused zone"],
      ["Enter", "Open the selected item, or focus the editor"],
      ["Ctrl-click / Shift-click", "Select several tasks, notes or resources"],
      ["Alt+↑ / Alt+↓", "Reorder sidebar sections (in Settings)"],
      ["Ctrl+Alt+1–6", "Heading level 1–6"],
      ["Ctrl+Alt+0", "Paragraph"],
      ["Ctrl+B / Ctrl+I", "Bold / italic"],
      ["Enter / Shift+Enter", "AI chat: send / new line"],
    ]);
  });

  it("sanitises custom bindings: invalid dropped, repeats removed, four kept", () => {
    const notify = vi.fn();
    bindings.subscribe(notify);
    bindings.setCustomBindings({ "file.open": ["Cmd+1", "bad", "Cmd+2", "Cmd+1", "Cmd+3", "Cmd+4", "Cmd+5", "Cmd+6"], "file.save": "Cmd+S" });
    expect(bindings.bindingsOf("file.open")).toEqual(["Cmd+1", "Cmd+2", "Cmd+3", "Cmd+4"]);
    expect(bindings.bindingsOf("file.save")).toEqual(["Cmd+S"]);
    expect(notify).toHaveBeenCalledTimes(1);
  });

  it.each([
    [{}, true],
    [{ "file.open": ["Cmd+O"] }, true],
    [{ "file.open": [] }, false],
    [{ "file.open": ["Cmd+O", "Cmd+P"] }, false],
  ])("with %j file.open is default: %s", (custom, isDefault) => {
    bindings.setCustomBindings(custom);
    expect(bindings.isDefaultBinding("file.open")).toBe(isDefault);
  });

  it.each([
    ["file.back", "Cmd+[", "sidebar.left"], // a browser action can clash with anything
    ["file.back", "Alt+Left", undefined], // app and page never clash
    ["browser.back", "Alt+Left", undefined],
    ["file.open", "Shift+Cmd+Space", "quickSearch"], // global clashes with everything
    ["panel.group", "Cmd+N", "file.new"],
    ["file.open", "Cmd+O", undefined], // its own binding
    ["browser.back", "Cmd+F", undefined],
    ["settings.open", "Cmd+F", "search"],
  ])("rebinding %s to %s conflicts with %j", (id, combo, other) => {
    expect(bindings.conflictingAction(id, combo)?.id).toBe(other);
  });

  it("checks conflicts against the bindings it is given", () => {
    expect(bindings.conflictingAction("file.open", "Cmd+K", { "file.new": ["Cmd+K"] })?.id).toBe("file.new");
  });

  it("matches key presses, and nothing while recording", async () => {
    const event = press("KeyO", { ctrlKey: true });
    expect(bindings.matchesAction(event, "file.open")).toBe(true);
    expect(bindings.matchesAction(event, "folder.open")).toBe(false);
    await bindings.setRecording(true);
    expect(SHORTCUT_ACTIONS.some((action) => bindings.matchesAction(event, action.id))).toBe(false);
    await bindings.setRecording(false);
    expect(bindings.matchesAction(event, "file.open")).toBe(true);
  });

  it("shows the first binding, or nothing", () => {
    expect(bindings.displayBinding("folder.open")).toBe("Ctrl+Shift+O");
    expect(bindings.displayBinding("view.editor")).toBe("");
  });

  it("gives menu accelerators and the browser keymap for rebound settings", () => {
    bindings.setCustomBindings({ "settings.open": ["Cmd+;", "Cmd+,"], "view.board": ["Alt+Cmd+B"] });
    expect(bindings.menuAccelerators()).toEqual({
      "view-editor": null,
      "view-planner": null,
      "view-board": "Alt+CmdOrCtrl+B",
      settings: "CmdOrCtrl+;",
      shortcuts: "CmdOrCtrl+/",
      "app-undo": "CmdOrCtrl+Z",
      "app-redo": "Shift+CmdOrCtrl+Z",
    });
    expect(bindings.menuBinding("settings")).toBe("Cmd+;");
    expect(bindings.menuBinding("app-redo")).toBe("Shift+Cmd+Z");
    expect(bindings.menuBinding("view-editor")).toBeNull();
    expect(bindings.browserKeymap()).toEqual([
      { combo: "Alt+Left", action: "browser.back", local: true },
      { combo: "Alt+Right", action: "browser.forward", local: true },
      { combo: "Cmd+,", action: "settings.open", local: false },
      { combo: "Cmd+[", action: "sidebar.left", local: false },
      { combo: "Cmd+]", action: "sidebar.right", local: false },
      { combo: "Cmd+T", action: "browser.show", local: false },
      { combo: "Cmd+L", action: "browser.focusAddress", local: false },
      { combo: "Cmd+R", action: "browser.reload", local: false },
      { combo: "Cmd+W", action: "browser.close", local: false },
      { combo: "Cmd+F", action: "browser.find", local: false },
      { combo: "Cmd+G", action: "browser.findNext", local: false },
      { combo: "Shift+Cmd+G", action: "browser.findPrevious", local: false },
    ]);
  });

  describe("in the desktop application", () => {
    let shell: FakeShell;
    beforeEach(() => {
      shell = new FakeShell().install();
    });
    afterEach(removeShell);

    it("switches the native menu and the hot keys while recording", async () => {
      await bindings.setRecording(true);
      await bindings.setRecording(false);
      expect(shell.calls).toEqual([
        { name: "menu_set_recording", args: { recording: true } },
        { name: "quick_search_set_suspended", args: { suspended: true } },
        { name: "menu_set_recording", args: { recording: false } },
        { name: "quick_search_set_suspended", args: { suspended: false } },
      ]);
    });

    it("hands over the combination of a menu item activated while recording", async () => {
      const recorded = vi.fn();
      await bindings.onMenuShortcutRecorded(recorded);
      shell.emit("menu-shortcut-recorded", "settings");
      await bindings.setRecording(true);
      shell.emit("menu-shortcut-recorded", "app-undo");
      shell.emit("menu-shortcut-recorded", "view-editor"); // no binding
      shell.emit("menu-shortcut-recorded", "settings");
      expect(recorded.mock.calls).toEqual([["Cmd+Z"], ["Cmd+,"]]);
    });

    it("sends accelerators and keymap, logging each failure with its prefix", async () => {
      const error = vi.spyOn(console, "error").mockImplementation(() => {});
      shell.fail("browser_set_keymap", { code: "io_error", message: "gone" });
      await bindings.sendToNative();
      expect(shell.calls.map((call) => call.name)).toEqual(["menu_set_accelerators", "browser_set_keymap"]);
      expect(shell.calls[0]!.args.accelerators).toEqual(bindings.menuAccelerators());
      expect(error).toHaveBeenCalledWith("Browser shortcuts:", { code: "io_error", message: "gone" });
      shell.fail("menu_set_recording", "no menu");
      await bindings.setRecording(true);
      expect(error).toHaveBeenCalledWith("Menu shortcuts:", "no menu");
    });
  });
});
