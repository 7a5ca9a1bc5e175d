import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DataWorkState } from "../../src/app/dataWork";
import type { FrameController } from "../../src/app/frameController";
import { FakeShell, removeShell } from "../platform/fakeShell";
import { countComponentRenders } from "./componentRenders";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// Every component the page draws, counted by name.
const drawn = countComponentRenders();
// The frame calls its controller hook once per render: counting the calls counts the frame's renders.
const seen = vi.hoisted(() => ({ renders: 0, frame: null as FrameController | null }));
vi.mock("../../src/app/useFrameController", async (original) => {
  const actual = await original<typeof import("../../src/app/useFrameController")>();
  return {
    ...actual,
    useFrameController: () => {
      seen.renders += 1;
      const frame = actual.useFrameController();
      seen.frame = frame;
      return frame;
    },
  };
});
const { AppFrame } = await import("../../src/app/AppFrame");

const TEXTS: Record<string, string> = { "/w/One.md": "# One\n\nfirst note\n", "/w/Two.md": "# Two\n\nsecond note with more words\n" };

describe("the frame's renders for a document visit and for data work", () => {
  let shell: FakeShell;
  let written: string[];
  beforeEach(() => {
    shell = new FakeShell().install();
    written = [];
    vi.spyOn(console, "info").mockImplementation(() => undefined);
    shell.answers.set("plugin:path|resolve_directory", ({ directory }) => (directory === "AppConfig" ? "/c" : "/h"));
    shell.answers.set("take_pending_open_paths", () => ({ paths: ["/w/One.md"], dropped: 0 }));
    shell.answers.set("read_text_file_with_revision", ({ path }) => {
      const text = TEXTS[path as string];
      if (text !== undefined) return { text, revision: "r1" };
      throw { code: "not_found", path };
    });
    shell.answers.set("write_text_file_with_revision", ({ path }) => {
      written.push(path as string);
      return { revision: "r2" };
    });
    shell.answers.set("read_directory_v2", ({ path }) => {
      throw { code: "not_found", path };
    });
  });
  afterEach(() => {
    removeShell();
    document.body.innerHTML = "";
  });

  /** The frame mounted, once its start has settled. */
  async function started(): Promise<{ host: HTMLElement; root: ReturnType<typeof createRoot>; frame: FrameController }> {
    const host = document.body.appendChild(document.createElement("div"));
    const root = createRoot(host);
    await act(async () => root.render(<AppFrame />));
    await vi.waitFor(() => expect(host.textContent).toContain("first note"), { timeout: 30_000 });
    // The start has settled once its saved state is written and the first document's count shows.
    await vi.waitFor(() => expect(written.some((path) => path.startsWith("/c/"))).toBe(true), { timeout: 30_000 });
    await vi.waitFor(() => expect(host.querySelector(".stats-btn")?.textContent).toBe("4 words"), { timeout: 30_000 });
    return { host, root, frame: seen.frame! };
  }

  /** Shows the first document, then the second as the tree does; what the visit drew, counted from its start until it settled. */
  async function visit(): Promise<{ frameRenders: number; drawn: Map<string, number> }> {
    const { host, root, frame } = await started();
    const before = seen.renders;
    written.length = 0;
    drawn.start();
    await act(async () => {
      await frame.documents.requestDocumentActivation({ path: "/w/Two.md", source: "tree" });
    });
    // The visit is over once the new document shows, its count is settled and the recent list it joined is saved.
    await vi.waitFor(() => expect(host.textContent).toContain("second note"), { timeout: 30_000 });
    await vi.waitFor(() => expect(host.querySelector(".stats-btn")?.textContent).toBe("7 words"), { timeout: 30_000 });
    await vi.waitFor(() => expect(written.some((path) => path.startsWith("/c/"))).toBe(true), { timeout: 30_000 });
    const counts = { frameRenders: seen.renders - before, drawn: drawn.stop() };
    await act(async () => root.unmount());
    return counts;
  }

  it("renders the frame at most twice when another document is shown", async () => {
    // Once as the document is chosen, once as it is shown; the count and the saved recent list redraw no more.
    expect((await visit()).frameRenders).toBeLessThanOrEqual(2);
  }, 60_000);

  it("draws none of the frame's parts that show nothing of the document", async () => {
    // Closed dialogs, the notices, the hosts of long operations and the user menu.
    const unrelated = [
      "SettingsHost", "BrowserSettingsHost", "SkoolConnectHost", "ImportConfirmation", "Notices", "AutomationOverlay",
      "ServiceAccessHost", "FileOperationsHost", "ResourceDropHost", "LayoutHost", "UserMenu",
    ];
    const counts = (await visit()).drawn;
    // The count is live: the frame itself drew for the visit.
    expect(counts.get("AppFrame") ?? 0).toBeGreaterThan(0);
    expect(Object.fromEntries(unrelated.map((name) => [name, counts.get(name) ?? 0]))).toEqual(Object.fromEntries(unrelated.map((name) => [name, 0])));
  }, 60_000);

  it("draws the editor's pane no more often than the frame, however the new document's outline is reported", async () => {
    const { frameRenders, drawn: counts } = await visit();
    // A pane the counter saw no work of drew nothing new.
    expect(counts.get("EditorPane") ?? 0).toBeLessThanOrEqual(frameRenders);
  }, 60_000);

  // A transfer's status lines show in the settings only; the toolbar shows a running backup's progress.
  it.each<[string, Partial<DataWorkState>[], number]>([
    ["an export's status lines", [
      { transfer: "exporting", transferStatus: "Saving the latest Markdown and settings..." },
      { transferStatus: "Checking Markdown resources (500 of 10000)..." },
      { transferStatus: "Checking Markdown resources (1000 of 10000)..." },
      { transferStatus: "Exported 10000 Markdown files." },
      { transfer: null },
    ], 0],
    ["an import's question and its answer", [{ transfer: "inspecting" }, { importQuestion: "Replace everything?" }, { importQuestion: null }], 0],
    // The second step shows what the first did; the cancel request changes the button's text.
    ["a backup's start, its steps, its cancel and its end", [
      { backupRunning: true },
      { progress: { stage: "inspecting", filesCompleted: 1, filesTotal: 4, bytesCompleted: 0, bytesTotal: 0 } },
      { progress: { stage: "inspecting", filesCompleted: 1, filesTotal: 4, bytesCompleted: 10, bytesTotal: 0 } },
      { progress: { stage: "inspecting", filesCompleted: 2, filesTotal: 4, bytesCompleted: 10, bytesTotal: 0 } },
      { cancelRequested: true },
      { backupRunning: false, cancelRequested: false, progress: null },
    ], 5],
  ])("renders the frame only for what the toolbar shows: %s", async (_name, changes, renders) => {
    const { root, frame } = await started();
    const before = seen.renders;
    for (const change of changes) await act(async () => frame.dataWork.state.update((state) => ({ ...state, ...change })));
    expect(seen.renders - before).toBe(renders);
    await act(async () => root.unmount());
  }, 60_000);
});
