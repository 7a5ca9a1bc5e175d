// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { createStateCell, INITIAL_DOCUMENT_SET, type DocumentData, type DocumentSet, type DocumentSetState } from "../../../src/stores/activation";
import { emptyMetadata } from "../../../src/model/documents/metadata";
import { createFrameResourceDrops, type ResourceDropFrame } from "../../../src/app/nativeEvents";
import type { DragDropEvent } from "../../../src/platform/shell";

function setup(settings: Record<string, unknown> = {}) {
  let send: (event: DragDropEvent) => void = () => undefined;
  let answer: (value: unknown) => void = () => undefined;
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
      acceptResourceDrop: vi.fn(() => new Promise((resolve) => (answer = resolve))),
    },
    settings: createStateCell<Record<string, unknown>>({ resourceDropDefault: "connect", ...settings }),
    documents,
    layout: { running: createStateCell(false), resourceDrop: createStateCell(false) },
    inRepair: () => false,
    saveAll: vi.fn(async () => undefined),
    recordUndo: vi.fn(),
    showErrorToast: vi.fn(),
  };
  const drops = createFrameResourceDrops(frame, { targetAt: () => null, devicePixelRatio: () => 1 });
  const stop = drops.start();
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return { frame, drops, stop, path, state, send: (event: DragDropEvent) => send(event), answer: (value: unknown) => answer(value), settle };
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
