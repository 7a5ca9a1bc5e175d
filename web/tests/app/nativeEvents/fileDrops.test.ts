import { beforeEach, describe, expect, it, vi } from "vitest";
import type { DocumentData } from "../../../src/stores/activation";
import { emptyMetadata } from "../../../src/model/documents/metadata";
import {
  createDropTracker, createResourceDrop, cssPosition, fallbackTarget, markedTargetAt, type DropTarget, type ResourceDropDeps,
} from "../../../src/app/nativeEvents";
import type { DragDropEvent } from "../../../src/platform/shell";

describe("drop position", () => {
  it.each([
    [{ x: 200, y: 100 }, 2, { x: 100, y: 50 }],
    [{ x: 30, y: 30 }, 1, { x: 30, y: 30 }],
    [{ x: 3, y: 5 }, 0, { x: 30, y: 50 }],
    [{ x: 3, y: 5 }, 0.05, { x: 30, y: 50 }],
    [{ x: 12, y: 12 }, Number.NaN, { x: 12, y: 12 }],
  ])("%j at pixel ratio %d is %j", (position, ratio, expected) => {
    expect(cssPosition(position, ratio)).toEqual(expected);
  });

  it("finds the nearest marked region under the pointer", () => {
    document.body.innerHTML = `<div data-resource-drop-target="right-panel"><span id="inner">x</span></div>`;
    document.elementFromPoint = () => document.getElementById("inner");
    expect(markedTargetAt({ x: 1, y: 1 })).toBe("right-panel");
    document.elementFromPoint = () => document.body;
    expect(markedTargetAt({ x: 1, y: 1 })).toBeNull();
  });

  it.each([
    [{ editorShown: true, leftSidebarShown: true, rightPanelShown: true, focusMode: false }, "editor"],
    [{ editorShown: false, leftSidebarShown: true, rightPanelShown: true, focusMode: false }, "left-sidebar"],
    [{ editorShown: false, leftSidebarShown: false, rightPanelShown: true, focusMode: false }, "right-panel"],
    [{ editorShown: false, leftSidebarShown: true, rightPanelShown: true, focusMode: true }, null],
  ])("falls back from %j to %s", (regions, expected) => {
    expect(fallbackTarget(regions)).toBe(expected);
  });
});

describe("drag tracking", () => {
  let targets: (DropTarget | null)[];
  let drops: [readonly string[], DropTarget][];
  let repair: boolean;
  let track: (event: DragDropEvent) => void;

  beforeEach(() => {
    targets = [];
    drops = [];
    repair = false;
    track = createDropTracker({
      inRepair: () => repair,
      hasCurrentDocument: () => true,
      regions: () => ({ editorShown: true, leftSidebarShown: true, rightPanelShown: false, focusMode: false }),
      setTarget: (target) => targets.push(target),
      drop: (paths, target) => drops.push([paths, target]),
      devicePixelRatio: () => 2,
      targetAt: (point) => (point.x < 100 ? "left-sidebar" : null),
    });
  });

  it("targets the region under the pointer in page pixels and drops there", () => {
    track({ type: "enter", paths: ["/f.pdf"], position: { x: 150, y: 10 } });
    track({ type: "over", position: { x: 400, y: 10 } });
    track({ type: "drop", paths: ["/f.pdf"], position: { x: 150, y: 10 } });
    expect(targets).toEqual(["left-sidebar", "editor", null]);
    expect(drops).toEqual([[["/f.pdf"], "left-sidebar"]]);
  });

  it("keeps a drag without paths ineligible while it moves", () => {
    track({ type: "enter", paths: [], position: { x: 10, y: 10 } });
    track({ type: "over", position: { x: 10, y: 10 } });
    track({ type: "leave" });
    expect(targets).toEqual([null, null, null]);
  });

  it("does nothing but clear the target in repair", () => {
    repair = true;
    track({ type: "drop", paths: ["/f.pdf"], position: { x: 10, y: 10 } });
    expect(targets).toEqual([null]);
    expect(drops).toEqual([]);
  });
});

describe("dropping files on a document", () => {
  let data: DocumentData | undefined;
  let errors: string[];
  let toasts: string[];
  let deps: ResourceDropDeps;

  beforeEach(() => {
    data = { ...emptyMetadata(), filePath: "/docs/Note.md" };
    errors = [];
    toasts = [];
    deps = {
      resourceDropDefault: () => "connect",
      askDropAction: vi.fn(async () => "copy" as const),
      currentDocument: () => "/docs/Note.md",
      documentData: () => data,
      layoutOperationRunning: () => false,
      acceptResourceDrop: async (paths) => ({ selections: paths.map((path) => ({ path, kind: path.endsWith("/") ? "directory" : "file" })), rejectedCount: 0 }),
      showOverlay: () => undefined,
      setResources: (_, resources) => {
        data = { ...data!, resources };
      },
      saveAll: async () => undefined,
      recordUndo: vi.fn((_entry, message: string) => void toasts.push(message)),
      recording: (work) => work(),
      showErrorToast: (text) => errors.push(text),
    };
  });

  it("says so when the same file is dropped twice", async () => {
    const drop = createResourceDrop(deps);
    await drop(["/files/a.pdf"]);
    await drop(["/files/a.pdf"]);
    expect(toasts).toEqual(["Attached 1 resource"]);
    expect(errors).toEqual(["Those files are already in Resources."]);
    expect(data!.resources).toHaveLength(1);
  });

  it("asks for the action, and tells what copying does", async () => {
    deps.resourceDropDefault = () => "ask";
    await createResourceDrop(deps)(["/files/a.pdf", "/files/dir/"]);
    expect(deps.askDropAction).toHaveBeenCalledWith("/docs/Note.md", 2);
    expect(toasts).toEqual(["Attached 2 resources; folders stay where they are; Undo removes links only"]);
    expect(deps.recordUndo).toHaveBeenCalledWith(
      { type: "resourceAdd", undoId: expect.any(String), filePath: "/docs/Note.md", resourceIds: [expect.any(String), expect.any(String)] },
      "Attached 2 resources; folders stay where they are; Undo removes links only",
    );
  });

  it("is marked as adding from the core's answer until the documents are saved, also when it fails", async () => {
    const seen: boolean[] = [];
    deps.setAdding = (adding) => seen.push(adding);
    deps.saveAll = async () => void seen.push(true);
    await createResourceDrop(deps)(["/files/a.pdf"]);
    deps.acceptResourceDrop = async () => Promise.reject(new Error("gone"));
    await createResourceDrop(deps)(["/files/b.pdf"]);
    expect(seen).toEqual([true, true, false, true, false]);
  });

  it("stops when the document went away while the files were added", async () => {
    deps.acceptResourceDrop = async (paths) => {
      data = undefined;
      return { selections: paths.map((path) => ({ path, kind: "file" })), rejectedCount: 0 };
    };
    await createResourceDrop(deps)(["/files/a.pdf"]);
    expect(errors).toEqual(["Couldn't add those files because the selected document is no longer open."]);
  });
});
