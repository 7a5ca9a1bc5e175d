// @vitest-environment node
import { afterEach, describe, expect, it, vi } from "vitest";
import { createStateCell, INITIAL_DOCUMENT_SET, type DocumentData, type DocumentSet, type DocumentSetState } from "../../../src/stores/activation";
import { emptyMetadata } from "../../../src/model/documents/metadata";
import { createFrameResourceDrops, type ResourceDropFrame } from "../../../src/app/nativeEvents";
import type { DragDropEvent } from "../../../src/platform/shell";
import { AppHistory, PENDING_WAIT_MS, type HistoryEntry } from "../../../src/stores/history";
import { NoticeCenter } from "../../../src/stores/notices";

function setup(settings: Record<string, unknown> = {}, overrides: Partial<ResourceDropFrame> = {}) {
  let send: (event: DragDropEvent) => void = () => undefined;
  let answer: (value: unknown) => void = () => undefined;
  let refuse: (error: unknown) => void = () => undefined;
  const path = "/lib/Note.md";
  const state = createStateCell<DocumentSetState>({ ...INITIAL_DOCUMENT_SET, activeFile: path, fileDataMap: { [path]: { ...emptyMetadata(), filePath: path } as DocumentData } });
  const documents = {
    state,
    updateFileData: (p: string, partial: Partial<DocumentData>) =>
      state.update((s) => ({ ...s, fileDataMap: { ...s.fileDataMap, [p]: { ...s.fileDataMap[p]!, ...partial } } })),
  } as unknown as Pick<DocumentSet, "state" | "updateFileData">;
  const frame: ResourceDropFrame = {
    client: {
      onDragDrop: async (handler) => ((send = handler), () => undefined),
      acceptResourceDrop: vi.fn(() => new Promise((resolve, reject) => ((answer = resolve), (refuse = reject)))),
    },
    settings: createStateCell<Record<string, unknown>>({ resourceDropDefault: "connect", ...settings }),
    documents,
    layout: { running: createStateCell(false), resourceDrop: createStateCell(false) },
    inRepair: () => false,
    saveAll: vi.fn(async () => undefined),
    recordUndo: vi.fn(),
    recording: (work) => work(),
    showErrorToast: vi.fn(),
    ...overrides,
  };
  const drops = createFrameResourceDrops(frame, { targetAt: () => null, devicePixelRatio: () => 1 });
  const stop = drops.start();
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return {
    frame, drops, stop, path, state, settle,
    send: (event: DragDropEvent) => send(event),
    answer: (value: unknown) => answer(value),
    refuse: (error: unknown) => refuse(error),
  };
}

describe("files dropped on the window", () => {
  it("keeps layout operations waiting from the core's work until the documents are saved, then offers Undo", async () => {
    const { frame, drops, stop, path, state, send, answer, settle } = setup();
    await settle();
    send({ type: "enter", paths: ["/files/a.pdf"], position: { x: 10, y: 10 } });
    expect(drops.target.get()).toBe("editor");
    send({ type: "drop", paths: ["/files/a.pdf"], position: { x: 10, y: 10 } });
    expect(drops.target.get()).toBeNull();
    await settle();
    expect(frame.client.acceptResourceDrop).toHaveBeenCalledWith(["/files/a.pdf"], path, "connect");
    expect(frame.layout.resourceDrop.get()).toBe(true);
    expect(drops.overlay.get()).toBe("Adding resources…");
    answer({ selections: [{ path: "/files/a.pdf", kind: "file" }], rejectedCount: 0 });
    await settle();
    expect(frame.layout.resourceDrop.get()).toBe(false);
    expect(drops.overlay.get()).toBeNull();
    expect(state.get().fileDataMap[path]!.resources.map((r) => r.url)).toEqual(["/files/a.pdf"]);
    expect(frame.saveAll).toHaveBeenCalledOnce();
    expect(frame.recordUndo).toHaveBeenCalledWith(expect.objectContaining({ type: "resourceAdd", filePath: path }), "Attached 1 resource");
    stop();
  });

  it("asks in the drop dialog, and a cancelled dialog adds nothing", async () => {
    const { frame, drops, stop, send, settle } = setup({ resourceDropDefault: "ask" });
    await settle();
    send({ type: "drop", paths: ["/files/a.pdf", "/files/b.pdf"], position: { x: 1, y: 1 } });
    expect(drops.choosing.cell.get()?.question).toEqual({ documentPath: "/lib/Note.md", count: 2 });
    drops.choosing.cell.get()!.answer(null);
    await settle();
    expect(frame.client.acceptResourceDrop).not.toHaveBeenCalled();
    expect(frame.layout.resourceDrop.get()).toBe(false);
    stop();
  });
});

describe("Ctrl+Z while dropped files are being added", () => {
  afterEach(() => vi.useRealTimers());

  it.each([
    ["while the core adds the files undoes the drop", "adding", ["1 resource"]],
    ["while the documents are saved undoes the drop", "saving", ["1 resource"]],
    ["while the core works on files it then refuses undoes the change before, as soon as the drop fails", "refused", ["board move"]],
  ] as const)("Ctrl+Z %s", async (_what, moment, expected) => {
    vi.useFakeTimers();
    const history = new AppHistory(new NoticeCenter<HistoryEntry>());
    const undone: string[] = [];
    history.handle("boardMove", () => (undone.push("board move"), true));
    history.handle("resourceAdd", (entry) => (undone.push(`${entry.resourceIds.length} resource`), true));
    history.record({ type: "boardMove", undoId: "board-move-1", previousBoards: [] });
    let saved!: () => void;
    const saveAll = vi.fn(() => new Promise<void>((resolve) => (saved = resolve)));
    const w = setup({}, { saveAll, recordUndo: (entry, message) => history.record(entry, message), recording: (work) => history.recording(work) });
    const flush = () => vi.advanceTimersByTimeAsync(0);
    await flush();
    w.send({ type: "drop", paths: ["/files/a.pdf"], position: { x: 1, y: 1 } });
    await flush();
    expect(w.frame.client.acceptResourceDrop).toHaveBeenCalledOnce();
    const accepted = { selections: [{ path: "/files/a.pdf", kind: "file" }], rejectedCount: 0 };
    if (moment === "saving") {
      w.answer(accepted);
      await flush();
      expect(saveAll).toHaveBeenCalledOnce();
    }

    const pressed = history.undoLatestEntry();
    // Held just short of the bound, the press has taken back nothing.
    await vi.advanceTimersByTimeAsync(PENDING_WAIT_MS - 1);
    expect(undone).toEqual([]);

    if (moment === "refused") {
      w.refuse(new Error("no access"));
    } else {
      if (moment === "adding") w.answer(accepted);
      await flush();
      saved();
    }
    expect(await pressed).toBe(true);
    expect(undone).toEqual(expected);
    w.stop();
  });
});
