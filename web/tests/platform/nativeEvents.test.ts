import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { listenNativeEvent, NATIVE_CALLBACKS_UNAVAILABLE } from "../../src/platform/nativeEvents";
import type { VelmarInternals } from "../../src/platform/shell/internals";
import { FakeShell, removeShell } from "./fakeShell";

let shell: FakeShell;
beforeEach(() => {
  shell = new FakeShell().install();
});
afterEach(removeShell);

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("listenNativeEvent", () => {
  it("releases the callback, then removes the listener, once", async () => {
    const handler = vi.fn();
    const stop = await listenNativeEvent("browser://state", handler, { kind: "Webview", label: "browser-controls" });
    shell.emit("browser://state", { url: "https://example.org/" }, { kind: "Webview", label: "browser-controls" });
    expect(handler).toHaveBeenCalledWith({ event: "browser://state", id: 100, payload: { url: "https://example.org/" } });

    stop();
    stop();
    await flush();
    expect(shell.log).toEqual(["register 1", "plugin:event|listen", "release 1", "plugin:event|unlisten"]);
    expect(shell.listeners.size).toBe(0);
  });

  it("logs a failed release and still removes the listener", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const stop = await listenNativeEvent("browser://state", () => {});
    const failure = new Error("callback table gone");
    shell.unregisterCallback = () => {
      throw failure;
    };
    stop();
    await flush();
    expect(error).toHaveBeenCalledWith("Failed to release native event callback for browser://state.", failure);
    expect(shell.listeners.size).toBe(0);
  });

  it("logs a failed removal instead of passing it on", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const stop = await listenNativeEvent("browser://state", () => {});
    shell.fail("plugin:event|unlisten", "listener gone");
    stop();
    await flush();
    expect(error).toHaveBeenCalledWith("Failed to remove native event listener for browser://state.", "listener gone");
  });

  it("releases the callback when the shell refuses to listen", async () => {
    shell.fail("plugin:event|listen", "Command plugin:event|listen not allowed by ACL");
    await expect(listenNativeEvent("browser://state", () => {})).rejects.toBe("Command plugin:event|listen not allowed by ACL");
    expect(shell.callbacks.size).toBe(0);
  });

  it.each([
    ["outside the shell", () => removeShell()],
    [
      "when the shell lacks callbacks",
      () => {
        const { metadata, platform } = shell;
        window.__VELMAR_INTERNALS__ = { invoke: (name: string, args?: object) => shell.invoke(name, args), metadata, platform } as unknown as VelmarInternals;
      },
    ],
  ])("fails at once %s", async (_, breakShell) => {
    breakShell();
    await expect(listenNativeEvent("browser://state", () => {})).rejects.toThrow(NATIVE_CALLBACKS_UNAVAILABLE);
    expect(shell.calls).toEqual([]);
  });
});
