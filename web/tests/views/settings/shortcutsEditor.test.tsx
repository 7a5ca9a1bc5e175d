import { act, useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import type { CustomBindings } from "../../../src/stores/shortcuts";
import { ShortcutsEditor } from "../../../src/views/settings/ShortcutsEditor";
import { mount, pointer, type Mounted } from "../../ui/dom";
import { fakeServices } from "./fakeServices";

let mounted: Mounted | undefined;
afterEach(() => {
  mounted?.unmount();
  mounted = undefined;
});

function editor(initial: CustomBindings = {}) {
  const { services, emit } = fakeServices();
  const changes: CustomBindings[] = [];
  function Host() {
    const [overrides, setOverrides] = useState(initial);
    return (
      <ShortcutsEditor
        overrides={overrides}
        onChange={(next) => {
          changes.push(next);
          setOverrides(next);
        }}
        services={services}
      />
    );
  }
  mounted = mount(<Host />);
  return { services, emit, changes, last: () => changes.at(-1) };
}

const chip = (label: string) => document.querySelector<HTMLButtonElement>(`[aria-label="${label}"]`);
const row = (id: string) => document.querySelector(`[data-action="${id}"]`)!;
/** Answers whether the press was left unhandled, as the window's menu then gets it. */
const press = (code: string, init: KeyboardEventInit = {}) => {
  const event = new KeyboardEvent("keydown", { code, key: code, bubbles: true, cancelable: true, ...init });
  act(() => void document.activeElement!.dispatchEvent(event));
  return !event.defaultPrevented;
};
const record = (label: string) => act(() => chip(label)!.click());

describe("recording a combination", () => {
  it("turns the interface's shortcuts off while recording and back on after", () => {
    const { services } = editor();
    record("Save: Ctrl+S. Change");
    expect(services.setRecording).toHaveBeenLastCalledWith(true);
    expect(row("file.save").querySelector(".shortcut-chip")?.textContent).toBe("Press keys…");
    press("Escape");
    expect(services.setRecording).toHaveBeenLastCalledWith(false);
    expect(chip("Save: Ctrl+S. Change")).not.toBeNull();
  });

  it("keeps recording past a reserved combination and one without a modifier, each with its message; only Quit is left to the menu", () => {
    const t = editor();
    record("Save: Ctrl+S. Change");
    const cases: [string, KeyboardEventInit, string, boolean][] = [
      ["KeyQ", { ctrlKey: true }, "Ctrl+Q belongs to the desktop or text editing", true],
      ["KeyZ", { ctrlKey: true }, "Ctrl+Z belongs to the desktop or text editing", false],
      ["KeyA", { shiftKey: true }, "Add Ctrl, Super or Alt so it doesn't fire while typing", false],
    ];
    for (const [code, init, message, leftToMenu] of cases) {
      expect(press(code, init), `${code} left to the window's menu`).toBe(leftToMenu);
      expect(row("file.save").querySelector(".shortcuts-error")?.textContent).toBe(message);
      expect(row("file.save").querySelector(".shortcut-chip")?.textContent).toBe("Press keys…");
    }
    press("F5");
    expect(t.last()).toEqual({ "file.save": ["F5"] });
    expect(row("file.save").querySelector(".shortcuts-error")).toBeNull();
  });

  it("opens the conflict prompt for a combination a clashing action uses; Replace moves it", () => {
    const t = editor();
    record("Back to the previous file: Alt+←. Change");
    press("BracketLeft", { ctrlKey: true });
    expect(row("file.back").querySelector(".shortcuts-conflict span")?.textContent).toBe("Ctrl+[ is used by Toggle left sidebar");
    expect(t.changes).toEqual([]);
    const replace = [...row("file.back").querySelectorAll("button")].find((b) => b.textContent === "Replace")!;
    act(() => replace.click());
    expect(t.last()).toEqual({ "sidebar.left": [], "file.back": ["Cmd+["] });
    expect(chip("Toggle left sidebar: None. Change")).not.toBeNull();
  });

  it.each([
    ["Escape", () => press("Escape")],
    ["a press outside", () => pointer(document.body, "pointerdown")],
  ])("%s cancels the conflict prompt", (_, cancel) => {
    const t = editor();
    record("Back to the previous file: Alt+←. Change");
    press("BracketLeft", { ctrlKey: true });
    cancel();
    expect(row("file.back").querySelector(".shortcuts-conflict")).toBeNull();
    expect(t.changes).toEqual([]);
  });

  it("never offers a conflict between an app action and a page action", () => {
    // With file.back moved away, only the browser page's Back uses Alt+Left.
    const t = editor({ "file.back": ["Alt+B"] });
    record("Save: Ctrl+S. Change");
    press("ArrowLeft", { altKey: true });
    expect(row("file.save").querySelector(".shortcuts-conflict")).toBeNull();
    expect(t.last()).toEqual({ "file.back": ["Alt+B"], "file.save": ["Alt+Left"] });
  });

  it("Backspace removes the only combination, leaving None; None records the first slot", () => {
    const t = editor();
    record("Save: Ctrl+S. Change");
    press("Backspace");
    expect(t.last()).toEqual({ "file.save": [] });
    record("Save: None. Change");
    press("KeyS", { ctrlKey: true });
    expect(t.last()).toEqual({});
  });

  it("+ adds a slot; a key the native menu swallowed is recorded from its item", () => {
    const t = editor();
    act(() => chip("Save: Add another shortcut")!.click());
    act(() => t.emit("menu-shortcut-recorded", "Shift+Cmd+Z"));
    // Ctrl+Shift+Z belongs to text editing.
    expect(row("file.save").querySelector(".shortcuts-error")?.textContent).toBe("Ctrl+Shift+Z belongs to the desktop or text editing");
    act(() => t.emit("menu-shortcut-recorded", "Cmd+1"));
    expect(row("file.save").querySelector(".shortcuts-conflict span")?.textContent).toBe("Ctrl+1 is used by Toggle project 1");
  });

  it("a press elsewhere ends the recording; a press on the recording chip does not", () => {
    const { services } = editor();
    record("Save: Ctrl+S. Change");
    pointer(row("file.save").querySelector(".shortcut-chip")!, "pointerdown");
    expect(services.setRecording).toHaveBeenLastCalledWith(true);
    pointer(document.body, "pointerdown");
    expect(services.setRecording).toHaveBeenLastCalledWith(false);
  });
});

describe("the list", () => {
  it("filters by label and by the shown combination, hiding empty sections", () => {
    editor();
    const filter = document.querySelector<HTMLInputElement>('[aria-label="Filter shortcuts"]')!;
    const type = (text: string) =>
      act(() => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(filter, text);
        filter.dispatchEvent(new Event("input", { bubbles: true }));
      });
    type("ctrl+shift+g");
    expect([...document.querySelectorAll("[data-action]")].map((r) => r.getAttribute("data-action"))).toEqual(["panel.ungroup"]);
    expect([...document.querySelectorAll(".shortcuts-section")].map((s) => s.getAttribute("aria-label"))).toEqual(["Right panel"]);
    type("undo");
    expect(document.querySelectorAll("[data-action]").length).toBe(0);
    expect(document.querySelector('[aria-label="Fixed"] .shortcuts-keys')?.textContent).toBe("Ctrl+Z / Ctrl+Shift+Z");
  });

  it("resets one action or all of them, each enabled only when something differs", () => {
    const t = editor({ "file.save": ["F5"], "file.open": ["F6"] });
    const reset = chip("Save: Reset to Ctrl+S")!;
    expect(chip("Open file: Reset to Ctrl+O")!.disabled).toBe(false);
    expect(chip("New file: Reset to Ctrl+N")!.disabled).toBe(true);
    act(() => reset.click());
    expect(t.last()).toEqual({ "file.open": ["F6"] });
    act(() => [...document.querySelectorAll("button")].find((b) => b.textContent === "Reset all shortcuts")!.click());
    expect(t.last()).toEqual({});
    expect([...document.querySelectorAll("button")].find((b) => b.textContent === "Reset all shortcuts")!.disabled).toBe(true);
  });

  it("a preset for the system-wide action goes through the conflict check and replaces its list", () => {
    const t = editor({ quickSearch: ["Shift+Cmd+Space", "Alt+Cmd+K"] });
    act(() => document.querySelector<HTMLButtonElement>('[data-action="quickSearch"] .shortcut-more')!.click());
    act(() => [...document.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent === "Alt+Space")!.dispatchEvent(new MouseEvent("click", { bubbles: true })));
    expect(t.last()).toEqual({ quickSearch: ["Alt+Space"] });
  });

  it("the preset menu is a keyboard menu: focus starts inside, arrows move and wrap, Enter picks, Escape closes it alone", () => {
    const t = editor();
    const more = document.querySelector<HTMLButtonElement>('[data-action="quickSearch"] .shortcut-more')!;
    act(() => more.focus());
    act(() => more.click());
    const items = [...document.querySelectorAll<HTMLElement>('[aria-label="Shortcut presets"] [role="menuitem"]')];
    expect(items.map((item) => item.textContent)).toEqual(["Ctrl+Shift+Space Default", "Alt+Space"]);
    expect(document.activeElement).toBe(items[0]);
    const key = (name: string) =>
      act(() => void document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key: name, bubbles: true, cancelable: true })));
    key("ArrowDown");
    expect(document.activeElement).toBe(items[1]);
    key("ArrowDown");
    expect(document.activeElement).toBe(items[0]);
    key("ArrowUp");
    expect(document.activeElement).toBe(items[1]);
    let bubbled = 0;
    const count = () => void bubbled++;
    window.addEventListener("keydown", count);
    key("Escape");
    window.removeEventListener("keydown", count);
    expect(bubbled).toBe(0);
    expect(document.querySelector('[aria-label="Shortcut presets"]')).toBeNull();
    expect(document.activeElement).toBe(more);
    act(() => more.click());
    key("ArrowDown");
    key("Enter");
    expect(t.last()).toEqual({ quickSearch: ["Alt+Space"] });
  });
});
