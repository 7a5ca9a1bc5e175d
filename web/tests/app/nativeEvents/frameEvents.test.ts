// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { TrustedApp } from "../../../src/model/appState";
import { startFrameEvents, type FrameEventActions, type Listen } from "../../../src/app/nativeEvents";
import type { NativeEvent } from "../../../src/platform/shell";

// The shell side of listening: handlers by event name, fired with the record the shell would send.
let handlers: Map<string, (event: NativeEvent<unknown>) => void>;
const listen: Listen = async (event, handler) => {
  handlers.set(event, handler as (event: NativeEvent<unknown>) => void);
  return () => handlers.delete(event);
};
// `null` sends a record without a sender, as the shell does for page-emitted events today.
const fire = (event: string, payload: unknown, source: string | null = "core") =>
  handlers.get(event)?.({ event, id: 1, payload, ...(source === null ? {} : { source }) } as NativeEvent<unknown>);

let trusted: TrustedApp[];
let actions: FrameEventActions & Record<string, ReturnType<typeof vi.fn>>;

beforeEach(async () => {
  handlers = new Map();
  trusted = [{ bundleId: "org.example.Known", name: "Known" }];
  actions = {
    showErrorToast: vi.fn(),
    switchAppMode: vi.fn(),
    openSettings: vi.fn(),
    editHistory: vi.fn(),
    setSkoolEnabled: vi.fn(),
    activatePath: vi.fn(),
    bubbleOpenView: vi.fn(),
    bubbleCreateFile: vi.fn(),
    toggleSidebar: vi.fn(),
    openUrl: vi.fn(() => Promise.reject(new Error("no handler"))),
    updateTrustedApps: vi.fn((change: (apps: readonly TrustedApp[]) => TrustedApp[]) => {
      trusted = change(trusted);
    }),
  } as never;
  startFrameEvents(actions, listen);
  await Promise.resolve();
});

describe("frame events", () => {
  it.each([
    ["editor", "editor"],
    ["planner", "planner"],
    ["board", "board"],
    ["browser", undefined],
    ["chat", undefined],
    [null, undefined],
  ])("app-mode %j switches to %j", (payload, mode) => {
    fire("app-mode", payload);
    if (mode) expect(actions.switchAppMode).toHaveBeenCalledWith(mode);
    else expect(actions.switchAppMode).not.toHaveBeenCalled();
  });

  it.each([
    ["open-settings", "shortcuts", "openSettings", ["shortcuts"]],
    ["open-settings", { any: 1 }, "openSettings", [undefined]],
    ["app-edit-history", "redo", "editHistory", ["redo"]],
    ["skool-enabled-changed", false, "setSkoolEnabled", [false]],
    ["quit-hold-hint", 42, "showErrorToast", ["Hold Ctrl+Q to quit Velmar"]],
    ["browser://shortcut", "sidebar.left", "toggleSidebar", ["left"]],
    ["browser://shortcut", "view.board", "switchAppMode", ["board"]],
    ["browser://shortcut", "shortcuts.open", "openSettings", ["shortcuts"]],
  ])("%s %j calls %s", (event, payload, action, args) => {
    fire(event, payload);
    expect(actions[action]).toHaveBeenCalledWith(...args);
  });

  it.each([
    ["app-edit-history", "again", "editHistory"],
    ["skool-enabled-changed", "yes", "setSkoolEnabled"],
  ])("%s ignores the payload %j", (event, payload, action) => {
    fire(event, payload);
    expect(actions[action]).not.toHaveBeenCalled();
  });

  it.each([
    ["bubble-open-view", "bubbleOpenView", { view: "planner" }],
    ["bubble-create-file", "bubbleCreateFile", { name: "Idea" }],
  ])("hands %s to its action", (event, action, payload) => {
    fire(event, payload);
    expect(actions[action]).toHaveBeenCalledWith(payload);
  });

  it("opens a bubble document in the editor", () => {
    fire("bubble-open-file", { path: "/docs/Note.md" });
    expect(actions.switchAppMode).toHaveBeenCalledWith("editor");
    expect(actions.activatePath).toHaveBeenCalledWith("/docs/Note.md");
  });

  it("listens only for events whose feature runs", () => {
    expect(handlers.has("toggle-today")).toBe(false);
    expect(handlers.has("browser://clip")).toBe(false);
    expect(handlers.has("app-mode")).toBe(true);
  });

  it("shows a failure to open a link outside", async () => {
    fire("browser://open-external", "https://example.org/");
    await vi.waitFor(() => expect(actions.showErrorToast).toHaveBeenCalledWith("Couldn't open that link."));
  });
});

describe("sender check", () => {
  const app = { bundleId: " org.example.New ", name: "New" };

  it.each([
    ["the core", "core", ["org.example.Known", "org.example.New"]],
    ["another web view", "browser-controls", ["org.example.Known"]],
    ["an unnamed sender", null, ["org.example.Known"]],
  ])("trusts an app when %s sends it", (_, source, expected) => {
    fire("browser://trust-app", app, source);
    expect(trusted.map((known) => known.bundleId)).toEqual(expected);
  });

  it("adds a known bundle id only once", () => {
    fire("browser://trust-app", { bundleId: "org.example.Known", name: "Other" });
    expect(trusted).toEqual([{ bundleId: "org.example.Known", name: "Known" }]);
  });

  it("opens a link outside only for the core", () => {
    fire("browser://open-external", "https://example.org/", "browser-controls");
    expect(actions.openUrl).not.toHaveBeenCalled();
  });

  it("takes menu events from any sender", () => {
    fire("app-mode", "planner", null);
    expect(actions.switchAppMode).toHaveBeenCalledWith("planner");
  });
});
