import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { asControlsContext, BROWSER_EVENTS, browserClient, VERIFICATION_STATUS_UNAVAILABLE } from "../../../src/platform/native/browserClient";
import { NativeClientError } from "../../../src/platform/native";
import { FakeShell, removeShell } from "../fakeShell";

let shell: FakeShell;
beforeEach(() => {
  shell = new FakeShell().install();
});
afterEach(() => removeShell());

const STATE = { url: "https://example.com/", title: "Example", canGoBack: true, canGoForward: false, loading: false, muted: false };
const bounds = { x: 1, y: 2, width: 300, height: 200, pillTop: false };

describe("the browser client's commands", () => {
  it.each([
    ["show", () => browserClient.show(bounds, "https://a.example/", true), "browser_show", { bounds, url: "https://a.example/", focusAddress: true }],
    ["show without an address", () => browserClient.show(bounds, null), "browser_show", { bounds, url: null, focusAddress: false }],
    ["set bounds", () => browserClient.setBounds(bounds), "browser_set_bounds", { bounds }],
    ["navigate", () => browserClient.navigate("https://b.example/"), "browser_navigate", { url: "https://b.example/" }],
    ["find", () => browserClient.find("word", "next"), "browser_find", { query: "word", action: "next" }],
    ["clear find", () => browserClient.clearFind(true), "browser_find_clear", { focusPage: true }],
    ["mute", () => browserClient.setMuted(true), "browser_set_muted", { muted: true }],
    ["hold", () => browserClient.holdControls(false), "browser_controls_hold", { hold: false }],
    ["projects", () => browserClient.setProjects([{ id: "p", name: "P", keys: ["example.com"] }]), "browser_set_projects", { projects: [{ id: "p", name: "P", keys: ["example.com"] }] }],
  ])("%s sends its arguments", async (_, run, command, args) => {
    shell.answers.set("browser_find", () => ({ current: 0, total: 0, capped: false }));
    await run();
    expect(shell.calls).toEqual([{ name: command, args }]);
  });

  // Every answer is used only in the shape its callers rely on.
  it.each<[string, string, unknown, () => Promise<unknown>, unknown]>([
    ["state", "browser_state", STATE, () => browserClient.state(), STATE],
    ["state with a key more", "browser_state", { ...STATE, extra: 1 }, () => browserClient.state(), STATE],
    ["state missing muted", "browser_state", { ...STATE, muted: undefined }, () => browserClient.state(), "malformed"],
    ["state with a text flag", "browser_state", { ...STATE, loading: "false" }, () => browserClient.state(), "malformed"],
    ["state as a list", "browser_state", [STATE], () => browserClient.state(), "malformed"],
    ["find", "browser_find", { current: 2, total: 1000, capped: true }, () => browserClient.find("a", "next"), { current: 2, total: 1000, capped: true }],
    ["find beyond its total", "browser_find", { current: 3, total: 2, capped: false }, () => browserClient.find("a", "next"), "malformed"],
    ["find with a fraction", "browser_find", { current: 1.5, total: 2, capped: false }, () => browserClient.find("a", "next"), "malformed"],
    ["find negative", "browser_find", { current: 0, total: -1, capped: false }, () => browserClient.find("a", "next"), "malformed"],
    ["outside browsers", "browser_list_external", [{ id: "firefox.desktop", name: "Firefox" }], () => browserClient.listExternal(), [{ id: "firefox.desktop", name: "Firefox" }]],
    ["outside browsers without a name", "browser_list_external", [{ id: "firefox.desktop" }], () => browserClient.listExternal(), "malformed"],
    // The core words the size itself, and answers the empty text when it could not measure.
    ["cache size", "browser_cache_size", "5 KB", () => browserClient.cacheSize(), "5 KB"],
    ["cache size unmeasured", "browser_cache_size", "", () => browserClient.cacheSize(), ""],
    ["cache size as a number", "browser_cache_size", 4096, () => browserClient.cacheSize(), "malformed"],
    ["local media", "browser_allow_local_media", "/granted/a.png", () => browserClient.allowLocalMedia("/a.png"), "/granted/a.png"],
    ["local media as a record", "browser_allow_local_media", { path: "/a.png" }, () => browserClient.allowLocalMedia("/a.png"), "malformed"],
    ["incoming addresses", "browser_take_incoming_urls", ["https://a/"], () => browserClient.takeIncomingUrls(), ["https://a/"]],
    ["incoming addresses mixed", "browser_take_incoming_urls", ["https://a/", 3], () => browserClient.takeIncomingUrls(), "malformed"],
    ["snapshot", "browser_snapshot", [255, 216, 255], () => browserClient.snapshot(), Uint8Array.from([255, 216, 255])],
    ["snapshot with a bad byte", "browser_snapshot", [255, 256], () => browserClient.snapshot(), "malformed"],
    ["snapshot empty", "browser_snapshot", [], () => browserClient.snapshot(), "malformed"],
    ["a command with no answer", "browser_back", null, () => browserClient.back(), undefined],
    ["a command answering something", "browser_back", true, () => browserClient.back(), "malformed"],
  ])("%s", async (_, command, answer, run, expected) => {
    shell.answers.set(command, () => answer);
    if (expected === "malformed") {
      const error = await run().catch((e: unknown) => e);
      expect(error).toBeInstanceOf(NativeClientError);
      expect(error).toMatchObject({ code: "io_error", message: `The answer of ${command} was not understood.`, operation: command });
    } else expect(await run()).toEqual(expected);
  });

  it("says plainly that a command this build lacks is not supported, and names the command", async () => {
    shell.fail("browser_set_muted", { code: "unsupported", message: "browser_set_muted is not available in this build" });
    await expect(browserClient.setMuted(true)).rejects.toMatchObject({ code: "unsupported", message: "This isn't supported on this computer." });
    shell.fail("browser_navigate", "Unsupported web address");
    await expect(browserClient.navigate("x")).rejects.toMatchObject({ message: "Unsupported web address", operation: "browser_navigate" });
  });

  it.each([
    [true, true],
    [false, false],
    ["yes", VERIFICATION_STATUS_UNAVAILABLE],
    [null, VERIFICATION_STATUS_UNAVAILABLE],
  ])("reads the verification sheet's answer %j", async (answer, expected) => {
    shell.answers.set("cloud_device_verification_ui_open", () => answer);
    const outcome = await browserClient.verificationSheetOpen().catch((e: Error) => e.message);
    expect(outcome).toBe(expected);
  });
});

describe("the events between the two web views", () => {
  it("sends the strip's messages to the main window and the context to the strip's web view", async () => {
    await browserClient.sendToMain(BROWSER_EVENTS.shortcut, "browser.reload");
    await browserClient.sendToControls(BROWSER_EVENTS.controlsContext, { keys: [] });
    expect(shell.calls).toEqual([
      { name: "plugin:event|emit_to", args: { target: { kind: "Window", label: "main" }, event: "browser://shortcut", payload: "browser.reload" } },
      { name: "plugin:event|emit_to", args: { target: { kind: "Webview", label: "browser-controls" }, event: "browser://controls-context", payload: { keys: [] } } },
    ]);
  });

  it("hands a listener the payload and stops once", async () => {
    const heard: unknown[] = [];
    const stop = await browserClient.listen(BROWSER_EVENTS.notice, (payload) => heard.push(payload));
    shell.emit(BROWSER_EVENTS.notice, "Cache cleared");
    stop();
    stop();
    shell.emit(BROWSER_EVENTS.notice, "late");
    expect(heard).toEqual(["Cache cleared"]);
    expect(shell.calls.filter((c) => c.name === "plugin:event|unlisten")).toHaveLength(1);
  });

  it.each<[string, unknown, unknown]>([
    ["a whole context", { keys: [{ combo: "Cmd+R", action: "browser.reload" }], savedUrls: ["https://a/"], theme: "light", accent: "#f00", reloadShortcut: "Ctrl+R" }, "same"],
    ["no document open", { keys: [], theme: "dark", accent: "", reloadShortcut: "" }, "same"],
    ["saved addresses null", { keys: [], savedUrls: null, theme: "dark", accent: "", reloadShortcut: "" }, { keys: [], theme: "dark", accent: "", reloadShortcut: "" }],
    ["a key without its action", { keys: [{ combo: "Cmd+R" }], theme: "dark", accent: "", reloadShortcut: "" }, null],
    ["saved addresses not texts", { keys: [], savedUrls: [1], theme: "dark", accent: "", reloadShortcut: "" }, null],
    ["no theme", { keys: [], accent: "", reloadShortcut: "" }, null],
    ["not a record", "context", null],
  ])("reads %s", (_, payload, expected) => {
    expect(asControlsContext(payload)).toEqual(expected === "same" ? payload : expected);
  });
});
