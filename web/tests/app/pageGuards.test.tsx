import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createActionRegistry } from "../../src/app/actionRegistry";
import { ErrorBoundary } from "../../src/app/ErrorBoundary";
import { RepairOverlay } from "../../src/app/RepairOverlay";
import { ERROR_STRIP_BODY_ID, installRuntimeErrorReporting, reportRuntimeError } from "../../src/app/runtimeErrorStrip";
import { BODY_LINK_WARNING_KEY, RELOAD_NOTICE_KEY, takeSessionNotices } from "../../src/app/sessionNotices";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(() => {
  document.body.innerHTML = "";
  sessionStorage.clear();
});

function Boom({ message }: { message: string }): never {
  throw new Error(message);
}

describe("error boundary", () => {
  it.each([
    ["Cannot read properties of undefined", "Velmar hit an unexpected error"],
    ["Failed to fetch dynamically imported module: /src/x.ts", "Velmar lost its development server"],
  ])("%s -> %s", async (message, heading) => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const reload = vi.fn();
    const host = document.body.appendChild(document.createElement("div"));
    await act(async () => createRoot(host).render(<ErrorBoundary onReload={reload}><Boom message={message} /></ErrorBoundary>));
    const screen = host.querySelector("main.app-recovery[role=alert] section.app-recovery-card")!;
    expect(screen.querySelector("h1")!.textContent).toBe(heading);
    expect(screen.querySelector("details pre")!.textContent).toBe(message);
    (screen.querySelector("button.dialog-button") as HTMLButtonElement).click();
    expect(reload).toHaveBeenCalled();
  });
});

describe("repair overlay", () => {
  const press = () => {
    const event = new KeyboardEvent("keydown", { key: "z", ctrlKey: true, bubbles: true, cancelable: true });
    document.body.dispatchEvent(event);
    return event.defaultPrevented;
  };

  it("swallows every key while it is on the page, and none once its element has left it", async () => {
    const host = document.body.appendChild(document.createElement("div"));
    const root = createRoot(host);
    await act(async () => root.render(<RepairOverlay />));
    expect(press()).toBe(true);
    // Its listener still installed, its overlay no longer in the document.
    host.remove();
    expect(press()).toBe(false);
    await act(async () => root.unmount());
  });

  it("leaves the keys of a page that replaced its own", async () => {
    // A reloading page's late effect adds its listener to the window that
    // now shows the new page, while its overlay stays in the old document.
    const replaced = document.implementation.createHTMLDocument("replaced");
    const host = replaced.body.appendChild(replaced.createElement("div"));
    const root = createRoot(host);
    await act(async () => root.render(<RepairOverlay />));
    expect(press()).toBe(false);
    await act(async () => root.unmount());
  });
});

describe("runtime error strip", () => {
  it("collects every report in one strip until dismissed", () => {
    const remove = installRuntimeErrorReporting(window);
    window.dispatchEvent(new ErrorEvent("error", { message: "bad thing", error: new Error("bad thing") }));
    reportRuntimeError("second");
    const body = document.getElementById(ERROR_STRIP_BODY_ID)!;
    expect(body.textContent).toMatch(/^ERROR: bad thing\n[\s\S]*\n\nsecond\n\n$/);
    (document.querySelector("#__err__ button") as HTMLButtonElement).click();
    expect(document.getElementById("__err__")).toBeNull();
    remove();
  });

  it.each(["ResizeObserver loop completed with undelivered notifications.", "ResizeObserver loop limit exceeded"])(
    "shows nothing for the browser's notice %j, which is no failure",
    (message) => {
      const remove = installRuntimeErrorReporting(window);
      window.dispatchEvent(new ErrorEvent("error", { message }));
      expect(document.getElementById("__err__")).toBeNull();
      remove();
    },
  );
});

describe("session notices", () => {
  it.each([
    [null, null, null],
    ["Added the Project “A”, made outside Velmar.", null, "Added the Project “A”, made outside Velmar."],
    [null, "1", "One link typed directly in a note still points to the old folder."],
    ["Moved.", "3", "Moved. 3 links typed directly in notes still point to old folders."],
  ])("notice %j and count %j", (notice, count, text) => {
    if (notice !== null) sessionStorage.setItem(RELOAD_NOTICE_KEY, notice);
    if (count !== null) sessionStorage.setItem(BODY_LINK_WARNING_KEY, count);
    expect(takeSessionNotices()).toBe(text);
    expect(takeSessionNotices()).toBeNull();
  });
});

describe("late-bound actions", () => {
  it("start as no-ops and unbinding restores the no-op", () => {
    const registry = createActionRegistry();
    expect(registry.call("undoLatestEntry")).toBeUndefined();
    const undo = vi.fn(() => "done");
    const unbind = registry.bind("undoLatestEntry", undo);
    expect(registry.call("undoLatestEntry", 1)).toBe("done");
    unbind();
    expect(registry.isBound("undoLatestEntry")).toBe(false);
  });
});
