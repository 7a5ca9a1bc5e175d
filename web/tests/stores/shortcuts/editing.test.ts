// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  clashMessage,
  replacingConflict,
  refusalOf,
  ShortcutBindings,
  withBindings,
  withCombination,
  withoutOverride,
  withoutSlot,
} from "../../../src/stores/shortcuts";

describe("what a recorded combination may be", () => {
  it.each([
    ["Cmd+Q", "Ctrl+Q belongs to the desktop or text editing"],
    ["Cmd+C", "Ctrl+C belongs to the desktop or text editing"],
    ["Shift+Cmd+Z", "Ctrl+Shift+Z belongs to the desktop or text editing"],
    ["Alt+Tab", "Alt+Tab belongs to the desktop or text editing"],
    ["Alt+F4", "Alt+F4 belongs to the desktop or text editing"],
    ["A", "Add Ctrl, Super or Alt so it doesn't fire while typing"],
    ["Shift+A", "Add Ctrl, Super or Alt so it doesn't fire while typing"],
    ["Shift+Enter", "Add Ctrl, Super or Alt so it doesn't fire while typing"],
    ["Shift+Tab", null],
    ["Tab", null],
    ["F5", null],
    ["Shift+F12", null],
    ["Alt+A", null],
    ["Ctrl+A", null],
    ["Shift+Cmd+K", null],
  ])("%s → %j", (combo, refusal) => {
    expect(refusalOf(combo)).toBe(refusal);
  });

  it("names the desktop's own use of a system-wide combination", () => {
    expect(clashMessage("Ctrl+Space")).toBe(
      "The desktop uses Super+Space for switching to the next input source. Turn that off in Settings › Keyboard › Keyboard Shortcuts",
    );
    expect(clashMessage("Shift+Cmd+Space")).toBeNull();
  });
});

describe("the overrides map holds only real changes", () => {
  it.each([
    ["a list equal to the defaults removes the entry", { "file.open": ["Cmd+1"] }, (m: any) => withBindings(m, "file.open", ["Cmd+O"]), {}],
    ["the same combinations in another order stay", {}, (m: any) => withBindings(m, "file.open", ["Cmd+1", "Cmd+O"]), { "file.open": ["Cmd+1", "Cmd+O"] }],
    ["an empty list means no shortcut", {}, (m: any) => withBindings(m, "file.open", []), { "file.open": [] }],
    ["empty slots go, repeats keep the first", {}, (m: any) => withBindings(m, "file.open", ["Cmd+1", null, "Cmd+2", "Cmd+1"]), { "file.open": ["Cmd+1", "Cmd+2"] }],
    ["a slot past the end adds", {}, (m: any) => withCombination(m, "file.open", 1, "Cmd+1"), { "file.open": ["Cmd+O", "Cmd+1"] }],
    ["a slot is replaced in place", { "file.open": ["Cmd+1", "Cmd+2"] }, (m: any) => withCombination(m, "file.open", 0, "Cmd+3"), { "file.open": ["Cmd+3", "Cmd+2"] }],
    ["putting a combination the action already has drops the repeat", { "file.open": ["Cmd+1", "Cmd+2"] }, (m: any) => withCombination(m, "file.open", 1, "Cmd+1"), { "file.open": ["Cmd+1"] }],
    ["removing the only combination leaves none", {}, (m: any) => withoutSlot(m, "file.save", 0), { "file.save": [] }],
    ["removing the added one returns to the defaults", { "file.save": ["Cmd+S", "Cmd+1"] }, (m: any) => withoutSlot(m, "file.save", 1), {}],
    ["a reset removes the entry", { "file.save": [] }, (m: any) => withoutOverride(m, "file.save"), {}],
  ])("%s", (_, before, change, after) => {
    expect(change(before)).toEqual(after);
  });

  it("Replace takes the combination from the other action, then gives it to the target", () => {
    const bindings = new ShortcutBindings();
    // file.back and sidebar.left can clash: the latter reaches the browser.
    const other = bindings.conflictingAction("file.back", "Cmd+[", {});
    expect(other?.id).toBe("sidebar.left");
    const replaced = replacingConflict({}, { otherId: other!.id, actionId: "file.back", slot: 0, combination: "Cmd+[" });
    expect(replaced).toEqual({ "sidebar.left": [], "file.back": ["Cmd+["] });
    expect(bindings.conflictingAction("file.back", "Cmd+[", replaced)).toBeUndefined();
  });
});
