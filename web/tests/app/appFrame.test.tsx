import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AppFrame } from "../../src/app/AppFrame";
import { ErrorBoundary } from "../../src/app/ErrorBoundary";
import { FakeShell, removeShell } from "../platform/fakeShell";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe("application frame", () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = new FakeShell().install();
    vi.spyOn(console, "info").mockImplementation(() => undefined);
    shell.answers.set("plugin:path|resolve_directory", ({ directory }) => (directory === "AppConfig" ? "/c" : "/h"));
    shell.answers.set("take_pending_open_paths", () => ({ paths: ["/w/Opened.md"], dropped: 0 }));
    shell.answers.set("read_text_file_with_revision", ({ path }) => {
      if (path === "/w/Opened.md") return { text: "# Opened\n\nfrom the system\n", revision: "r1" };
      throw { code: "not_found", path };
    });
    shell.answers.set("write_text_file_with_revision", () => ({ revision: "r2" }));
    shell.answers.set("read_directory_v2", ({ path }) => {
      throw { code: "not_found", path };
    });
  });
  afterEach(() => {
    removeShell();
    document.body.innerHTML = "";
  });

  it("shows the empty editor, then the document the system asked to open", async () => {
    const host = document.body.appendChild(document.createElement("div"));
    const root = createRoot(host);
    await act(async () => root.render(<ErrorBoundary><AppFrame /></ErrorBoundary>));
    expect(host.querySelector(".app-recovery")).toBeNull();
    // The editor loads on first use; its module takes a while to load here.
    await vi.waitFor(() => expect(host.textContent).toContain("from the system"), { timeout: 30_000 });
    expect(host.querySelector("[data-left-sidebar]")).not.toBeNull();
    await act(async () => root.unmount());
  }, 60_000);

  it("shows the theme the last run remembered while the saved state is still being read, and keeps remembering it", async () => {
    localStorage.setItem("velmar-theme", "light");
    localStorage.setItem("velmar-app-theme", "editorial");
    // The saved state never arrives: what shows is what the page starts with.
    shell.answers.set("read_text_file_with_revision", () => new Promise(() => {}));
    const host = document.body.appendChild(document.createElement("div"));
    const root = createRoot(host);
    await act(async () => root.render(<ErrorBoundary><AppFrame /></ErrorBoundary>));
    const page = host.querySelector<HTMLElement>(".app")!;
    expect([page.dataset.theme, page.dataset.appTheme]).toEqual(["light", "editorial"]);
    expect([document.documentElement.dataset.theme, document.documentElement.dataset.appTheme]).toEqual(["light", "editorial"]);
    expect([localStorage.getItem("velmar-theme"), localStorage.getItem("velmar-app-theme")]).toEqual(["light", "editorial"]);
    await act(async () => root.unmount());
    localStorage.clear();
  });
});
