import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BrowserControlsStrip, NOT_SECURE_TIP, NOTICE_MS } from "../../../src/views/browser/BrowserControlsStrip";
import { FIND_DELAY_MS } from "../../../src/views/browser/FindBar";
import { FakeShell, removeShell } from "../../platform/fakeShell";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

const CONTROLS = { kind: "Any" };
const STATE = { url: "https://www.example.com/a/", title: "Example", canGoBack: true, canGoForward: false, loading: false, muted: false };
const CONTEXT = { keys: [{ combo: "Cmd+R", action: "browser.reload" }, { combo: "Cmd+F", action: "browser.find" }], savedUrls: [], theme: "light", accent: "#ff0000", reloadShortcut: "Ctrl+R" };

let shell: FakeShell;
let host: HTMLDivElement;
let root: Root;

const settle = async () => {
  for (let i = 0; i < 5; i++) await act(async () => {});
};
const emit = (event: string, payload: unknown) => act(() => shell.emit(event, payload, CONTROLS));
const $ = <T extends Element = HTMLElement>(selector: string) => host.querySelector<T & HTMLElement>(selector);
const button = (label: string) => $<HTMLButtonElement>(`button[aria-label="${label}"]`);
const callsOf = (name: string) => shell.calls.filter((c) => c.name === name).map((c) => c.args);
const sent = (event: string) => callsOf("plugin:event|emit_to").filter((a) => a.event === event);

function type(input: HTMLInputElement, text: string) {
  act(() => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}
const key = (target: Element, init: KeyboardEventInit) => act(() => void target.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init })));

let pageFocused = false;
beforeEach(async () => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
  // Whether the strip's own page has the keyboard when it starts.
  vi.spyOn(document, "hasFocus").mockImplementation(() => pageFocused);
  shell = new FakeShell();
  shell.metadata = { currentWindow: { label: "main" }, currentWebview: { label: "browser-controls" } };
  shell.install();
  shell.answers.set("browser_state", () => STATE);
  host = document.body.appendChild(document.createElement("div"));
  root = createRoot(host);
  act(() => root.render(<BrowserControlsStrip />));
  await settle();
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  removeShell();
  vi.useRealTimers();
  pageFocused = false;
});

describe("the control strip's start and page state", () => {
  it("listens to its five events, reads the state and tells the main window it is ready", () => {
    expect([...shell.listeners.values()].map((l) => l.event).sort()).toEqual(
      ["browser://controls-context", "browser://find", "browser://focus-address", "browser://notice", "browser://state"],
    );
    expect(callsOf("browser_state")).toHaveLength(1);
    expect(sent("browser://controls-ready")).toEqual([{ target: { kind: "Window", label: "main" }, event: "browser://controls-ready", payload: null }]);
    expect($<HTMLInputElement>(".browser-address-field")!.value).toBe("example.com/a");
  });

  it("focuses the address field at start when its page has the keyboard", async () => {
    act(() => root.unmount());
    pageFocused = true;
    try {
      root = createRoot(host);
      act(() => root.render(<BrowserControlsStrip />));
      await settle();
      expect(document.activeElement).toBe($(".browser-address-field"));
      expect($<HTMLInputElement>(".browser-address-field")!.value).toBe(STATE.url);
    } finally {
      pageFocused = false;
    }
  });

  it.each([
    ["an encrypted page", STATE, { back: false, forward: true, reload: "Reload", insecure: false, mute: "Mute this site" }],
    ["a plain page elsewhere, loading", { ...STATE, url: "http://example.com/", canGoBack: false, loading: true, muted: true }, { back: true, forward: true, reload: null, insecure: true, mute: "Unmute this site" }],
    ["a plain page on this computer", { ...STATE, url: "http://127.0.0.1:8080/", canGoForward: true }, { back: false, forward: false, reload: "Reload", insecure: false, mute: "Mute this site" }],
    ["no page", { ...STATE, url: "", canGoBack: false }, { back: true, forward: true, reload: "Reload", insecure: false, mute: null }],
  ])("follows %s", async (_, state, expected) => {
    await emit("browser://state", state);
    expect({
      back: button("Back")!.disabled,
      forward: button("Forward")!.disabled,
      reload: button("Reload")?.title ?? null,
      insecure: $(".browser-controls-insecure")?.title === NOT_SECURE_TIP,
      mute: (button("Mute this site") ?? button("Unmute this site"))?.title ?? null,
    }).toEqual(expected);
    if (state.loading) expect(button("Stop loading")).not.toBeNull();
  });

  it("ignores a state that is not understood", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    await emit("browser://state", { ...STATE, url: 7 });
    expect($<HTMLInputElement>(".browser-address-field")!.value).toBe("example.com/a");
    expect(errors).toHaveBeenCalled();
  });

  it("names the add button after the open document's resources", async () => {
    const add = () => $<HTMLButtonElement>('button[title$="Resources"], button[title^="Open a file"]')!;
    expect([add().title, add().disabled]).toEqual(["Open a file to add resources", true]);
    await emit("browser://controls-context", { ...CONTEXT, savedUrls: ["https://www.example.com/a/"] });
    expect([add().title, add().disabled]).toEqual(["Already in Resources", true]);
    await emit("browser://controls-context", CONTEXT);
    expect([add().title, add().disabled, button("Reload")!.title]).toEqual(["Add page to Resources", false, "Reload (Ctrl+R)"]);
    expect(document.documentElement.dataset.theme).toBe("light");
  });
});

describe("the address field", () => {
  it.each([
    ["localhost:3000/x", "http://localhost:3000/x"],
    ["two words", "https://www.google.com/search?q=two%20words"],
    ["example.org", "https://example.org/"],
  ])("sends %j as %s", async (typed, url) => {
    const field = $<HTMLInputElement>(".browser-address-field")!;
    act(() => field.focus());
    expect(field.value).toBe(STATE.url);
    type(field, typed);
    // Typed text stays while the page moves on.
    await emit("browser://state", { ...STATE, url: "https://elsewhere.example/" });
    expect(field.value).toBe(typed);
    key(field, { key: "Enter" });
    await settle();
    expect(callsOf("browser_navigate")).toEqual([{ url }]);
    expect(document.activeElement).not.toBe(field);
    expect(sent("browser://escape")).toEqual([]);
  });

  // The field's own focus event, as when it regains focus with the strip's view.
  const refocus = (field: HTMLElement) => act(() => void field.dispatchEvent(new FocusEvent("focusin", { bubbles: true })));
  it.each([
    ["a click into the field keeps the whole address selected on release", ["down", "focus", "up"], true],
    ["so does a click that gives the strip back the keyboard, the field still its focused element, focus first", ["away", "refocus", "down", "up"], true],
    ["so does a click that gives the strip back the keyboard, the field still its focused element, press first", ["away", "down", "refocus", "up"], true],
    ["a click in the field being edited places the caret", ["down", "focus", "up", "down", "up"], false],
  ])("%s", (_, steps, kept) => {
    const field = $<HTMLInputElement>(".browser-address-field")!;
    pageFocused = true;
    const mouse = (type: string) => act(() => void field.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true })));
    for (const step of steps) {
      if (step === "down") {
        mouse("mousedown");
        // Where the engine puts the caret for a press in the middle of the text.
        field.setSelectionRange(3, 3);
      } else if (step === "up") mouse("mouseup");
      else if (step === "focus") act(() => field.focus());
      else if (step === "refocus") {
        pageFocused = true;
        refocus(field);
      } else {
        // Another view takes the keyboard; the field stays the strip's focused element.
        act(() => field.focus());
        key(field, { key: "a" });
        pageFocused = false;
      }
    }
    expect(document.activeElement).toBe(field);
    expect([field.selectionStart, field.selectionEnd]).toEqual(kept ? [0, STATE.url.length] : [3, 3]);
  });

  it("leaves the field on Escape without telling the main window", async () => {
    const field = $<HTMLInputElement>(".browser-address-field")!;
    act(() => field.focus());
    key(field, { key: "Escape" });
    expect(document.activeElement).not.toBe(field);
    expect(sent("browser://escape")).toEqual([]);
    key(host.firstElementChild!, { key: "Escape" });
    await settle();
    expect(sent("browser://escape")).toHaveLength(1);
  });
});

describe("notices, holding and failures", () => {
  it("shows a notice as text for 2,200 ms, restarted by a newer one, holding the strip meanwhile", async () => {
    await emit("browser://notice", `<img src=x onerror="window.__noticeRan = 1">`);
    expect($(".browser-address-notice")!.textContent).toBe(`<img src=x onerror="window.__noticeRan = 1">`);
    expect(host.querySelector("img")).toBeNull();
    act(() => vi.advanceTimersByTime(NOTICE_MS - 200));
    await emit("browser://notice", "Cache cleared");
    act(() => vi.advanceTimersByTime(NOTICE_MS - 1));
    expect($(".browser-address-notice")!.textContent).toBe("Cache cleared");
    act(() => vi.advanceTimersByTime(1));
    await settle();
    expect($(".browser-address-notice")).toBeNull();
    expect(callsOf("browser_controls_hold")).toEqual([{ hold: true }, { hold: false }]);
  });

  it("says afresh that it is held when shown again, as the core lets go of holds on hiding", async () => {
    const visibility = vi.spyOn(document, "visibilityState", "get");
    const turn = (state: DocumentVisibilityState) => {
      visibility.mockReturnValue(state);
      act(() => void document.dispatchEvent(new Event("visibilitychange")));
    };
    await emit("browser://notice", "Cache cleared");
    turn("hidden");
    turn("visible");
    await settle();
    expect(callsOf("browser_controls_hold")).toEqual([{ hold: true }, { hold: true }]);
    act(() => vi.advanceTimersByTime(NOTICE_MS));
    await settle();
    turn("hidden");
    turn("visible");
    await settle();
    expect(callsOf("browser_controls_hold")).toEqual([{ hold: true }, { hold: true }, { hold: false }]);
    visibility.mockRestore();
  });

  it("says on the strip why a button did nothing, and keeps working", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    shell.fail("browser_set_muted", { code: "unsupported", message: "browser_set_muted is not available in this build" });
    act(() => button("Mute this site")!.click());
    await settle();
    expect($(".browser-address-notice")!.textContent).toBe("This isn't supported on this computer.");
    expect(errors).toHaveBeenCalledWith("Browser mute:", expect.anything());
    act(() => button("Back")!.click());
    await settle();
    expect(callsOf("browser_back")).toHaveLength(1);
  });
});

describe("keys", () => {
  it("sends the keymap's actions to the main window and keeps find's own", async () => {
    await emit("browser://controls-context", CONTEXT);
    const strip = host.firstElementChild!;
    key(strip, { code: "KeyR", key: "r", ctrlKey: true });
    key(strip, { code: "KeyQ", key: "q", ctrlKey: true });
    await settle();
    expect(sent("browser://shortcut").map((a) => a.payload)).toEqual(["browser.reload"]);
    key(strip, { code: "KeyF", key: "f", ctrlKey: true });
    await settle();
    expect($(".browser-find-field")).not.toBeNull();
    expect(sent("browser://shortcut")).toHaveLength(1);
  });
});

describe("find on page", () => {
  const openFind = async () => {
    await emit("browser://find", "open");
    await settle();
    return $<HTMLInputElement>(".browser-find-field")!;
  };

  it("searches once, 120 ms after the last key, and shows the count", async () => {
    shell.answers.set("browser_find", () => ({ current: 1, total: 1000, capped: true }));
    const field = await openFind();
    expect(document.activeElement).toBe(field);
    type(field, "a");
    act(() => vi.advanceTimersByTime(FIND_DELAY_MS - 1));
    type(field, "ab");
    act(() => vi.advanceTimersByTime(FIND_DELAY_MS - 1));
    expect(callsOf("browser_find")).toEqual([]);
    act(() => vi.advanceTimersByTime(1));
    await settle();
    expect(callsOf("browser_find")).toEqual([{ query: "ab", action: "search" }]);
    expect($(".browser-find-count")!.textContent).toBe("1 of 1000+");
    key(field, { key: "Enter", shiftKey: true });
    await settle();
    expect(callsOf("browser_find").at(-1)).toEqual({ query: "ab", action: "previous" });
  });

  it("shows only the latest answer", async () => {
    const answers: ((value: unknown) => void)[] = [];
    shell.answers.set("browser_find", () => new Promise((resolve) => answers.push(resolve)));
    const field = await openFind();
    type(field, "x");
    act(() => vi.advanceTimersByTime(FIND_DELAY_MS));
    key(field, { key: "Enter" });
    await settle();
    answers[1]!({ current: 0, total: 0, capped: false });
    await settle();
    answers[0]!({ current: 4, total: 9, capped: false });
    await settle();
    expect($(".browser-find-count")!.textContent).toBe("No matches");
  });

  it("clears the highlights at once for empty text, and closes with Escape giving the page its focus", async () => {
    shell.answers.set("browser_find", () => ({ current: 1, total: 2, capped: false }));
    const field = await openFind();
    type(field, "q");
    act(() => vi.advanceTimersByTime(FIND_DELAY_MS));
    type(field, "");
    await settle();
    expect(callsOf("browser_find_clear")).toEqual([{ focusPage: false }]);
    key(field, { key: "Escape" });
    await settle();
    expect(callsOf("browser_find_clear").at(-1)).toEqual({ focusPage: true });
    expect($(".browser-find-field")).toBeNull();
    expect(sent("browser://escape")).toEqual([]);
  });

  it("searches again when the page changes, and yields to the address field", async () => {
    shell.answers.set("browser_find", () => ({ current: 1, total: 2, capped: false }));
    const field = await openFind();
    type(field, "q");
    act(() => vi.advanceTimersByTime(FIND_DELAY_MS));
    await emit("browser://state", { ...STATE, url: "https://example.com/b" });
    await settle();
    expect(callsOf("browser_find").map((a) => a.action)).toEqual(["search", "search"]);
    await emit("browser://focus-address", null);
    await settle();
    expect($(".browser-find-field")).toBeNull();
    expect(callsOf("browser_find_clear").at(-1)).toEqual({ focusPage: false });
    expect(document.activeElement).toBe($(".browser-address-field"));
  });
});
