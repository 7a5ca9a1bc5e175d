import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FrameController } from "../../src/app/frameController";
import { WEB_LINK_FAILED } from "../../src/app/browserOpening";
import { CLOSED_BROWSER_SETTINGS, createBrowserSettingsOpening, runBrowserCommand } from "../../src/app/browserFrame";
import { NativeClient } from "../../src/platform/native";
import { FakeShell, removeShell } from "../platform/fakeShell";

// The main window's side of the embedded browser, met through the frame with
// the fake shell standing in for the core: what it sends and what it opens.
const STATE = {
  schemaVersion: 2,
  data: {
    fileTree: [],
    homeFolder: "/w",
    startOnToday: false,
    themeMode: "light",
    trustedApps: [{ bundleId: "org.example.Notes", name: "Notes" }],
    browserExternalSites: ["bank.example"],
    externalBrowser: "org.example.Fox.desktop",
    projectLayout: { version: 1, migrationStatus: "pending", projects: [], fileGroups: [], disconnectedGroups: [], activeProjectIds: [] },
  },
};

let shell: FakeShell;
let queued: string[][];
const settle = async () => {
  for (let i = 0; i < 20; i += 1) await vi.advanceTimersByTimeAsync(50);
};
const argsOf = (name: string) => shell.calls.filter((call) => call.name === name).map((call) => call.args);
const fromCore = (event: string, payload: unknown) => shell.emit(event, payload, { kind: "Any" }, "core");

beforeEach(() => {
  vi.useFakeTimers();
  shell = new FakeShell().install();
  vi.spyOn(console, "info").mockImplementation(() => undefined);
  queued = [];
  shell.answers.set("plugin:path|resolve_directory", ({ directory }) => (directory === "AppConfig" ? "/c" : "/h"));
  shell.answers.set("read_text_file_with_revision", ({ path }) => {
    if (path === "/c/appstate.json") return { text: JSON.stringify(STATE), revision: "r1" };
    throw { code: "not_found", path };
  });
  shell.answers.set("read_directory_v2", ({ path }) => {
    throw { code: "not_found", path };
  });
  shell.answers.set("take_pending_open_paths", () => ({ paths: [], dropped: 0 }));
  shell.answers.set("list_native_grants", () => ({ schemaVersion: 1, grants: [], defaultHome: "/h/Documents/Velmar" }));
  shell.answers.set("browser_take_incoming_urls", () => queued.shift() ?? []);
});
afterEach(() => {
  vi.useRealTimers();
  removeShell();
});

async function started() {
  const frame = new FrameController(new NativeClient());
  const stop = frame.start();
  await settle();
  return { frame, stop };
}

describe("addresses handed to the app from outside", () => {
  it("the newest of those queued before the page listened opens in the Browser mode, and each later announcement is taken", async () => {
    queued.push(["https://first.example/", "  https://second.example/page  "]);
    const { frame, stop } = await started();
    expect(frame.browserOpening.request.get()).toMatchObject({ kind: "url", url: "https://second.example/page" });
    expect(frame.settings.get().appMode).toBe("browser");

    frame.setMode("planner");
    queued.push(["https://third.example/"]);
    fromCore("browser://incoming-url", null);
    await settle();
    expect(frame.browserOpening.request.get()).toMatchObject({ url: "https://third.example/" });
    expect(frame.settings.get().appMode).toBe("browser");
    stop();
  });

  it("an announcement from another page is not the core's and takes nothing", async () => {
    const { stop } = await started();
    const takes = argsOf("browser_take_incoming_urls").length;
    shell.emit("browser://incoming-url", null, { kind: "Any" }, "browser-controls");
    shell.emit("browser://incoming-url", null);
    await settle();
    expect(argsOf("browser_take_incoming_urls").length).toBe(takes);
    stop();
  });

  it("a site always opened outside goes to the outside browser; a failed take is logged and the next one still opens", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    shell.fail("browser_take_incoming_urls", { code: "io_error", message: "gone" });
    const { frame, stop } = await started();
    expect(errors.mock.calls.some(([text]) => text === "Failed to open a link sent to Velmar:")).toBe(true);
    expect(frame.browserOpening.request.get()).toBeNull();

    shell.answers.set("browser_take_incoming_urls", () => ["https://online.bank.example/login"]);
    fromCore("browser://incoming-url", null);
    await settle();
    expect(argsOf("open_url")).toEqual([{ url: "https://online.bank.example/login", background: false }]);
    expect(frame.browserOpening.request.get()).toBeNull();

    shell.answers.set("browser_take_incoming_urls", () => ["ftp://files.example/"]);
    fromCore("browser://incoming-url", null);
    await settle();
    expect(frame.notices.getState().errorToast?.message).toBe(WEB_LINK_FAILED);
    stop();
  });
});

describe("the browser settings the core keeps", () => {
  it("are sent once ready, and again only for the one that changed", async () => {
    const { frame, stop } = await started();
    expect(argsOf("browser_set_trusted_apps")).toEqual([{ bundleIds: ["org.example.Notes"] }]);
    expect(argsOf("browser_set_external_sites")).toEqual([{ sites: ["bank.example"] }]);
    expect(argsOf("browser_set_external")).toEqual([{ id: "org.example.Fox.desktop" }]);
    // The page look follows the interface's colour mode until it has its own.
    expect(argsOf("browser_set_appearance")).toEqual([{ mode: "light" }]);

    frame.updateSettings({ themeMode: "dark" });
    frame.updateSettings({ browserColorMode: "system" });
    frame.updateSettings({ themeMode: "light" });
    frame.updateSettings({ showLeftSidebar: false });
    expect(argsOf("browser_set_appearance")).toEqual([{ mode: "light" }, { mode: "dark" }, { mode: "system" }]);
    expect(argsOf("browser_set_trusted_apps")).toHaveLength(1);
    expect(argsOf("browser_set_external_sites")).toHaveLength(1);
    stop();
  });

  it("an app the user chose to always open is stored once and passed back to the core", async () => {
    const { frame, stop } = await started();
    fromCore("browser://trust-app", { bundleId: " org.example.Chat ", name: "Chat" });
    fromCore("browser://trust-app", { bundleId: "org.example.Chat", name: "Chat again" });
    shell.emit("browser://trust-app", { bundleId: "org.evil.Page", name: "Page" }, { kind: "Any" }, "browser-controls");
    await settle();
    expect(frame.settings.get().trustedApps).toEqual([
      { bundleId: "org.example.Notes", name: "Notes" },
      { bundleId: "org.example.Chat", name: "Chat" },
    ]);
    expect(argsOf("browser_set_trusted_apps").at(-1)).toEqual({ bundleIds: ["org.example.Notes", "org.example.Chat"] });
    expect(argsOf("browser_set_trusted_apps")).toHaveLength(2);
    stop();
  });

  it("a failed send is logged and tried again at the next change", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    shell.fail("browser_set_external_sites", { code: "io_error", message: "busy" });
    const { frame, stop } = await started();
    expect(errors.mock.calls.some(([text]) => text === "Sites opened outside:")).toBe(true);
    const tries = argsOf("browser_set_external_sites").length;
    shell.answers.set("browser_set_external_sites", () => null);
    frame.updateSettings({ showLeftSidebar: false });
    frame.updateSettings({ showLeftSidebar: true });
    await settle();
    expect(argsOf("browser_set_external_sites")).toHaveLength(tries + 1);
    stop();
  });
});

describe("the page's own keys and Escape", () => {
  it.each<[string, { mode: string; split?: boolean; previous?: string }, string, Record<string, unknown> | null, string, boolean?]>([
    ["find opens the find bar", { mode: "browser" }, "browser.find", { command: "open" }, "browser", false],
    ["find next", { mode: "browser" }, "browser.findNext", { command: "next" }, "browser", false],
    ["find previous", { mode: "browser" }, "browser.findPrevious", { command: "previous" }, "browser", false],
    ["the address field while shown", { mode: "browser" }, "browser.focusAddress", null, "browser", false],
    ["the address field while hidden shows the browser first", { mode: "editor" }, "browser.focusAddress", null, "browser", false],
    ["close goes back to the mode before", { mode: "browser", previous: "board" }, "browser.close", null, "board", false],
    ["close goes back to the editor it came from", { mode: "browser" }, "browser.close", null, "editor", false],
    ["close beside the editor closes the split only", { mode: "editor", split: true }, "browser.close", null, "editor", false],
    ["show", { mode: "planner" }, "browser.show", null, "browser", false],
    ["view switches", { mode: "browser" }, "view.board", null, "board", false],
  ])("%s", async (_, before, action, find, mode) => {
    const { frame, stop } = await started();
    if (before.previous) frame.setMode(before.previous as "board");
    frame.setMode(before.mode as "browser");
    frame.updateSettings({ browserSplit: before.split === true });
    await settle();
    const wasVisible = before.mode === "browser" || before.split === true;
    shell.emit("browser://shortcut", action);
    await settle();
    expect(frame.settings.get().appMode).toBe(mode);
    expect(argsOf("browser_find_command")).toEqual(find ? [find] : []);
    expect(argsOf("browser_focus_address")).toHaveLength(action === "browser.focusAddress" && wasVisible ? 1 : 0);
    if (before.split) expect(frame.settings.get().browserSplit).toBe(false);
    stop();
  });

  it.each<[string | null, string]>([
    [null, "planner"],
    ["browser", "planner"],
    ["chat", "chat"],
  ])("closing the browser with %s before it lands in %s", (previous, landed) => {
    const switched: string[] = [];
    const done = () => Promise.resolve();
    runBrowserCommand("browser.close", {
      mode: () => "browser",
      split: () => false,
      previousMode: () => previous as "browser" | null,
      switchMode: (mode) => switched.push(mode),
      closeSplit: () => switched.push("split off"),
      findCommand: done,
      focusAddress: done,
      reload: done,
    });
    expect(switched).toEqual([landed]);
  });

  it("reload reaches the page only while it is shown", async () => {
    const { frame, stop } = await started();
    frame.setMode("planner");
    shell.emit("browser://shortcut", "browser.reload");
    frame.setMode("browser");
    shell.emit("browser://shortcut", "browser.reload");
    await settle();
    expect(argsOf("browser_reload")).toHaveLength(1);
    stop();
  });

  it("Escape in the page is the window's Escape action: the next mode of the cycle", async () => {
    const { frame, stop } = await started();
    frame.setMode("browser");
    shell.emit("browser://escape", null);
    expect(frame.settings.get().appMode).toBe("creator");
    stop();
  });

  it("the page asking to open its address outside hands it to the outside browser, and says so when that fails", async () => {
    const { frame, stop } = await started();
    fromCore("browser://open-external", "https://example.com/a");
    await settle();
    expect(argsOf("open_url")).toEqual([{ url: "https://example.com/a", background: false }]);
    shell.fail("open_url", { code: "io_error", message: "no browser" });
    fromCore("browser://open-external", "https://example.com/b");
    await settle();
    expect(frame.notices.getState().errorToast?.message).toBe("Couldn't open that link.");
    stop();
  });
});

describe("opening the browser's own settings", () => {
  const settle = async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  };
  function opening(shown: boolean) {
    const calls: string[] = [];
    const views: unknown[] = [];
    let answer!: { resolve: (url: string) => void; reject: (error: unknown) => void };
    const deps = {
      browserShown: () => shown,
      showBrowser: () => void calls.push("show browser"),
      closeSettings: () => void calls.push("close settings"),
      pageUrl: () => new Promise<string>((resolve, reject) => (answer = { resolve, reject })),
      set: (view: unknown) => void views.push(view),
      log: vi.fn(),
    };
    return { calls, views, answer: () => answer, deps, opening: createBrowserSettingsOpening(deps) };
  }

  it.each([
    [false, ["close settings", "show browser"]],
    [true, ["close settings"]],
  ])("with the browser shown %s, closes Settings and shows the browser only when hidden", async (shown, expected) => {
    const { calls, views, answer, opening: o } = opening(shown);
    o.open();
    expect(calls).toEqual(expected);
    answer().resolve("https://a.example/");
    await settle();
    expect(views).toEqual([{ open: true, pageUrl: "https://a.example/" }]);
  });

  it("opens without an address when the core cannot say, and stays closed when closed meanwhile", async () => {
    const first = opening(true);
    first.opening.open();
    first.answer().reject(new Error("no page view"));
    await settle();
    expect(first.views).toEqual([{ open: true, pageUrl: "" }]);
    expect(first.deps.log).toHaveBeenCalledWith("Browser settings:", expect.any(Error));

    const second = opening(true);
    second.opening.open();
    second.opening.close();
    second.answer().resolve("https://late.example/");
    await settle();
    expect(second.views).toEqual([CLOSED_BROWSER_SETTINGS]);
  });
});
