// @vitest-environment node
import { describe, expect, it } from "vitest";
import { bindShortcutOverrides, CLOSED_SETTINGS, requestSettings } from "../../src/app/settingsBinding";
import type { FrameData } from "../../src/app/applyLoadedState";
import { ShortcutBindings } from "../../src/stores/shortcuts";

function cell(initial: FrameData) {
  let value = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => value,
    set(next: FrameData) {
      value = next;
      for (const listener of listeners) listener();
    },
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

describe("the saved shortcut overrides", () => {
  it("are in force at once, after every change of them, and only then", () => {
    const settings = cell({ keybindingOverrides: { "view.planner": ["Shift+Cmd+P"] } });
    const bindings = new ShortcutBindings();
    let sent = 0;
    bindings.subscribe(() => sent++);
    const stop = bindShortcutOverrides(settings, bindings);
    expect(bindings.bindingsOf("view.planner")).toEqual(["Shift+Cmd+P"]);
    settings.set({ ...settings.get(), appMode: "board" });
    expect(sent).toBe(1);
    settings.set({ ...settings.get(), keybindingOverrides: {} });
    expect(bindings.bindingsOf("view.planner")).toEqual([]);
    expect(sent).toBe(2);
    stop();
    settings.set({ keybindingOverrides: { "view.planner": ["F9"] } });
    expect(bindings.bindingsOf("view.planner")).toEqual([]);
  });
});

describe("a settings request", () => {
  it("counts each request so the same tab asked again still moves the dialog", () => {
    const first = requestSettings(CLOSED_SETTINGS, "shortcuts");
    const second = requestSettings({ ...first, open: false }, "shortcuts");
    expect([first, second]).toEqual([
      { open: true, tab: "shortcuts", counter: 1 },
      { open: true, tab: "shortcuts", counter: 2 },
    ]);
  });
});
