import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PRESERVE_FAILED, createConflictPreserver } from "../../src/app/externalChange";
import { layoutPatchToData, layoutSettingsFrom } from "../../src/app/layoutBinding";
import { NativeClientError } from "../../src/platform/native";
import { documentCodec } from "../../src/model/documents";
import { DocumentSet } from "../../src/stores/activation";
import { DocumentStore, OpenDocumentCoordinator } from "../../src/stores/documentStore";
import { MemoryFiles } from "../stores/documentStore/memoryFiles";

describe("layout settings and saved keys", () => {
  it("reads per-mode flags from the flat keys and writes them back", () => {
    const layout = layoutSettingsFrom({ showPlannerButton: false, showChatIcon: true, showBoardCorner: true, leftSidebarWidth: 333, themeMode: 7 });
    expect([layout.modeButtons.planner, layout.modeButtons.editor, layout.modeIcons.chat, layout.modeCorners.board]).toEqual([false, true, true, true]);
    expect([layout.leftSidebarWidth, layout.themeMode]).toEqual([333, "dark"]);
    expect(layoutPatchToData({ modeIcons: { ...layout.modeIcons, browser: false }, focusMode: true })).toMatchObject({
      showBrowserIcon: false,
      showChatIcon: true,
      focusMode: true,
    });
  });
});

describe("a save that met a newer file", () => {
  // A real store and document set over memory files: the conflict comes from
  // the store's own save, as in the app.
  const setup = () => {
    const files = new MemoryFiles();
    files.put("/w/Plan.md", "# Plan\nbase\n");
    const store = new DocumentStore(files, documentCodec, { autosaveMs: 800 });
    const toasts: string[] = [];
    let preserve: (path: string) => Promise<void> = async () => undefined;
    const documents = new DocumentSet({
      store,
      coordinator: new OpenDocumentCoordinator(store),
      showErrorToast: (text) => toasts.push(text),
      forgetFile: () => undefined,
      handleExternalDocumentChange: (path) => void preserve(path),
    });
    preserve = createConflictPreserver({
      findIdByPath: (path) => store.findIdByPath(path),
      continueInCopy: (id, reserve, moved) => store.continueInCopy(id, reserve, moved),
      createTextFileExclusive: (path, contents) => files.createExclusive(path, contents),
      followConflictCopy: (original, copy) => documents.followConflictCopy(original, copy),
      showErrorToast: (text) => toasts.push(text),
    });
    const stop = documents.start();
    const copies = () => [...files.files.keys()].filter((path) => path.includes("(Velmar conflict "));
    return { files, store, documents, toasts, copies, stop };
  };
  const type = (t: ReturnType<typeof setup>, text: string) => t.documents.handleContentChange(t.documents.state.get().content + text);

  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });
  afterEach(() => vi.useRealTimers());

  it.each([
    ["changed", (files: MemoryFiles) => void files.put("/w/Plan.md", "# Plan\ntheirs\n")],
    ["deleted", (files: MemoryFiles) => void files.files.delete("/w/Plan.md")],
  ])("goes on in the conflict copy when the file was %s outside, saving every later edit there", async (_how, outside) => {
    const t = setup();
    await t.documents.requestDocumentActivation({ path: "/w/Plan.md", source: "os" });
    const before = t.files.text("/w/Plan.md");
    outside(t.files);
    const after = t.files.text("/w/Plan.md");
    type(t, "mine\n");
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.copies()).toHaveLength(1);
    const [copy] = t.copies();
    expect(copy).toMatch(/^\/w\/Plan \(Velmar conflict \d{4}-\d\d-\d\d \d\d-\d\d-\d\d\)\.md$/);
    expect(t.toasts).toEqual([`Velmar preserved your edits in ${copy.slice(3)}.`]);
    expect(t.files.text(copy)).toBe("# Plan\nbase\nmine\n");
    expect(t.documents.state.get()).toMatchObject({ activeFile: copy, conflictCopies: { [copy]: "/w/Plan.md" } });
    expect(t.documents.state.get().openFiles.map((entry) => entry.path)).toEqual([copy]);

    // Typing goes on: each pause reaches the copy, never the original.
    type(t, "later\n");
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.files.text(copy)).toBe("# Plan\nbase\nmine\nlater\n");
    expect(t.files.text("/w/Plan.md")).toBe(after);
    expect(after).not.toBe(before);
    expect(t.store.getFailures()).toEqual([]);
    expect(t.copies()).toHaveLength(1);
    t.stop();
  });

  it("keeps text typed while the copy is being made, and writes it to the copy", async () => {
    const t = setup();
    await t.documents.requestDocumentActivation({ path: "/w/Plan.md", source: "os" });
    t.files.put("/w/Plan.md", "# Plan\ntheirs\n");
    let release!: () => void;
    const create = t.files.createExclusive.bind(t.files);
    t.files.createExclusive = async (path, contents) => {
      await new Promise<void>((resolve) => (release = resolve));
      return create(path, contents);
    };
    type(t, "mine\n");
    await vi.advanceTimersByTimeAsync(1000);
    type(t, "meanwhile\n");
    await vi.advanceTimersByTimeAsync(1000);
    release();
    await vi.advanceTimersByTimeAsync(1000);
    const [copy] = t.copies();
    expect(t.files.text(copy)).toBe("# Plan\nbase\nmine\nmeanwhile\n");
    expect(t.files.text("/w/Plan.md")).toBe("# Plan\ntheirs\n");
    expect(t.store.getFailures()).toEqual([]);
    t.stop();
  });

  it("says the edits stay in Velmar when no copy can be made, and keeps them for the close guard", async () => {
    const t = setup();
    await t.documents.requestDocumentActivation({ path: "/w/Plan.md", source: "os" });
    t.files.put("/w/Plan.md", "# Plan\ntheirs\n");
    t.files.createExclusive = async () => Promise.reject(new NativeClientError("access_denied", "no"));
    type(t, "mine\n");
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.toasts).toEqual([PRESERVE_FAILED]);
    expect(t.documents.state.get().activeFile).toBe("/w/Plan.md");
    expect(t.store.getFailures().map((failure) => [failure.path, failure.contents])).toEqual([["/w/Plan.md", "# Plan\nbase\nmine\n"]]);
    t.stop();
  });
});
