import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  appConfigDir,
  convertFileSrc,
  emitTo,
  getCurrentWebview,
  getCurrentWindow,
  homeDir,
  invoke,
  isShell,
  NATIVE_UNAVAILABLE,
  transformCallback,
  unregisterCallback,
  UserAttentionType,
  type DragDropEvent,
  type NativeEvent,
} from "../../src/platform/shell";
import { listen } from "../../src/platform/shell/event";
import { FakeShell, removeShell } from "./fakeShell";

let shell: FakeShell;
beforeEach(() => {
  shell = new FakeShell().install();
});
afterEach(removeShell);

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("invoke", () => {
  it.each([
    ["a NativeError record", { code: "missing", message: "File not found", path: "/tmp/a.md" }],
    ["a text", "Command delete_everything not allowed by ACL"],
  ])("rejects with %s exactly as the core sent it", async (_, error) => {
    shell.fail("read_text_file_with_revision", error);
    await expect(invoke("read_text_file_with_revision", { path: "/tmp/a.md" })).rejects.toBe(error);
  });

  it("fulfils with the success value and sends an empty object when there are no arguments", async () => {
    const grants = [{ path: "/home/u" }];
    shell.answers.set("list_native_grants", () => grants);
    await expect(invoke("list_native_grants")).resolves.toBe(grants);
    expect(shell.calls).toEqual([{ name: "list_native_grants", args: {} }]);
  });
});

describe("events", () => {
  it("delivers matching events until stopped, then releases the callback before telling the shell", async () => {
    const received: NativeEvent<unknown>[] = [];
    const unlisten = await listen("update-status", (e) => received.push(e));
    expect(shell.calls[0]).toEqual({ name: "plugin:event|listen", args: { event: "update-status", target: { kind: "Any" }, handler: 1 } });

    shell.emit("update-status", { state: "idle" });
    shell.emit("other-event", 1);
    expect(received).toEqual([{ event: "update-status", id: 100, payload: { state: "idle" } }]);

    await unlisten();
    await unlisten();
    expect(shell.log).toEqual(["register 1", "plugin:event|listen", "release 1", "plugin:event|unlisten"]);
    expect(shell.calls.at(-1)?.args).toEqual({ event: "update-status", eventId: 100 });
    shell.emit("update-status", { state: "busy" });
    expect(received).toHaveLength(1);
  });

  it("releases the callback and passes the error on when the shell refuses to listen", async () => {
    shell.fail("plugin:event|listen", "Command plugin:event|listen not allowed by ACL");
    await expect(listen("update-status", () => {})).rejects.toBe("Command plugin:event|listen not allowed by ACL");
    expect(shell.log).toEqual(["register 1", "plugin:event|listen", "release 1"]);
  });

  it("keeps the shell's refusal, not a failed release, as the error, and logs the release", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const broken = new Error("callback table gone");
    shell.unregisterCallback = () => {
      throw broken;
    };
    shell.fail("plugin:event|listen", "not allowed");
    await expect(listen("update-status", () => {})).rejects.toBe("not allowed");
    expect(error).toHaveBeenCalledWith("Failed to release native event callback for update-status.", broken);
  });

  it("passes a failed stop on to the caller", async () => {
    const unlisten = await listen("update-status", () => {});
    shell.fail("plugin:event|unlisten", "listener gone");
    await expect(unlisten()).rejects.toBe("listener gone");
  });

  it("emits to a target with a null payload when none is given", async () => {
    await emitTo({ kind: "Webview", label: "browser-controls" }, "browser://controls-ready");
    expect(shell.calls).toEqual([
      { name: "plugin:event|emit_to", args: { target: { kind: "Webview", label: "browser-controls" }, event: "browser://controls-ready", payload: null } },
    ]);
  });
});

describe("current window", () => {
  it("addresses every operation to its own label", async () => {
    shell.metadata.currentWindow.label = "settings";
    const win = getCurrentWindow();
    await win.close();
    await win.destroy();
    await win.startDragging();
    await win.toggleMaximize();
    await win.requestUserAttention(UserAttentionType.Critical);
    await win.requestUserAttention(null);
    expect(shell.calls).toEqual([
      { name: "plugin:window|close", args: { label: "settings" } },
      { name: "plugin:window|destroy", args: { label: "settings" } },
      { name: "plugin:window|start_dragging", args: { label: "settings" } },
      { name: "plugin:window|toggle_maximize", args: { label: "settings" } },
      { name: "plugin:window|request_user_attention", args: { label: "settings", value: 1 } },
      { name: "plugin:window|request_user_attention", args: { label: "settings", value: null } },
    ]);
  });

  it.each([
    ["destroys the window after the handler", false, 1],
    ["leaves the window open when the handler prevents it", true, 0],
  ])("%s", async (_, prevent, destroys) => {
    await getCurrentWindow().onCloseRequested(async (event) => {
      if (prevent) event.preventDefault();
    });
    expect(shell.calls[0].args.target).toEqual({ kind: "Window", label: "main" });
    shell.emit("velmar://close-requested", null, { kind: "Window", label: "main" });
    await flush();
    expect(shell.calls.filter((c) => c.name === "plugin:window|destroy")).toHaveLength(destroys);
  });
});

describe("current web view drag and drop", () => {
  const target = { kind: "Webview", label: "main" };

  it("turns the four shell events into one typed stream", async () => {
    const received: DragDropEvent[] = [];
    const unlisten = await getCurrentWebview().onDragDropEvent((e) => received.push(e.payload));
    shell.emit("velmar://drag-enter", { paths: ["/home/u/a.png"], position: { x: 10, y: 20 } }, target);
    shell.emit("velmar://drag-over", { position: { x: 11, y: 21 } }, target);
    shell.emit("velmar://drag-drop", { paths: ["/home/u/a.png"], position: { x: 12, y: 22 } }, target);
    shell.emit("velmar://drag-leave", null, target);
    expect(received).toEqual([
      { type: "enter", paths: ["/home/u/a.png"], position: { x: 10, y: 20 } },
      { type: "over", position: { x: 11, y: 21 } },
      { type: "drop", paths: ["/home/u/a.png"], position: { x: 12, y: 22 } },
      { type: "leave" },
    ]);
    await unlisten();
    expect(shell.listeners.size).toBe(0);
  });

  it("keeps no subscription when one of the four fails, and throws that failure", async () => {
    const listen = shell.answers.get("plugin:event|listen")!;
    shell.answers.set("plugin:event|listen", (args) => {
      if (args.event === "velmar://drag-drop") throw { code: "unsupported", message: "no drops" };
      return listen(args);
    });
    await expect(getCurrentWebview().onDragDropEvent(() => {})).rejects.toEqual({ code: "unsupported", message: "no drops" });
    expect(shell.listeners.size).toBe(0);
    expect(shell.callbacks.size).toBe(0);
  });
});

describe("paths", () => {
  it.each([
    ["appConfigDir", appConfigDir, "AppConfig", "/home/u/.config/com.velmar.app"],
    ["homeDir", homeDir, "Home", "/home/u"],
  ])("%s resolves the shell's %s directory", async (_, resolve, directory, path) => {
    shell.answers.set("plugin:path|resolve_directory", (args) => (args.directory === directory ? path : null));
    await expect(resolve()).resolves.toBe(path);
  });

  it("refuses an answer that is not a path", async () => {
    shell.answers.set("plugin:path|resolve_directory", () => 42);
    await expect(homeDir()).rejects.toThrow("The shell answered a Home directory that is not a path.");
  });

  it("builds local-file URLs through the shell", () => {
    expect(convertFileSrc("/home/u/My clip.mp4")).toBe("velmar-asset://localhost/%2Fhome%2Fu%2FMy%20clip.mp4");
  });
});

describe("outside the shell", () => {
  beforeEach(removeShell);

  it("reports its absence", () => {
    expect(isShell()).toBe(false);
  });

  it.each([
    ["invoke", () => invoke("list_native_grants")],
    ["listen", () => listen("update-status", () => {})],
    ["emitTo", () => emitTo({ kind: "Any" }, "x")],
    ["appConfigDir", () => appConfigDir()],
    ["homeDir", () => homeDir()],
  ])("%s rejects", async (_, operation) => {
    await expect(operation()).rejects.toThrow(NATIVE_UNAVAILABLE);
  });

  it.each([
    ["transformCallback", () => transformCallback(() => {})],
    ["unregisterCallback", () => unregisterCallback(1)],
    ["convertFileSrc", () => convertFileSrc("/a")],
    ["getCurrentWindow", () => getCurrentWindow()],
    ["getCurrentWebview", () => getCurrentWebview()],
  ])("%s throws", (_, operation) => {
    expect(operation).toThrow(NATIVE_UNAVAILABLE);
  });
});
