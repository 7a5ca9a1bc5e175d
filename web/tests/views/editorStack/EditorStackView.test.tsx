import type { Editor } from "@tiptap/core";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { documentCodec } from "../../../src/model/documents";
import { DocumentStore } from "../../../src/stores/documentStore";
import {
  CONFLICT_NOTICE,
  EditorStackView,
  RememberedHeights,
  estimateBodyHeight,
  placeholderHeight,
  type EditorStackActions,
  type EditorStackViewProps,
} from "../../../src/views/editorStack";
import { keptScrollTop } from "../../../src/ui/nearBlocks";
import { markdownHeadings } from "../../../src/views/outline";
import { MemoryFiles } from "../../stores/documentStore/memoryFiles";
import { NearnessObserver, WatchedElements } from "../fakeObservers";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}
globalThis.IS_REACT_ACT_ENVIRONMENT = true;

describe("block heights", () => {
  it.each([
    [undefined, 320],
    ["", 123],
    [Array(10).fill("x".repeat(200)).join("\n"), 906],
    ["a\n\nb", 96 + 27 * 3],
    [Array(1000).fill("x".repeat(900)).join("\n"), 20_000],
  ])("estimates %#", (body, height) => expect(estimateBodyHeight(body)).toBe(height));

  it("draws a placeholder as tall as remembered or estimated, at least 48 px", () => {
    expect(placeholderHeight(500, "ignored")).toBe(500);
    expect(placeholderHeight(undefined, undefined)).toBe(320);
    expect(placeholderHeight(30, undefined)).toBe(48);
  });

  it("remembers the newest 2,000 heights", () => {
    const heights = new RememberedHeights();
    for (let i = 0; i < 2001; i++) heights.set(`/f${i}.md`, i);
    heights.set("/f1.md", 7);
    heights.set("/new.md", 1);
    expect([heights.size, heights.get("/f0.md"), heights.get("/f2.md"), heights.get("/f1.md")]).toEqual([2000, undefined, undefined, 7]);
  });
});

describe("outline headings", () => {
  it.each([
    ["# One\n## Two ##\n####### seven", [[1, "One"], [2, "Two"]]],
    ["Title\n=====\n\nSub *part*\n---", [[1, "Title"], [2, "Sub part"]]],
    ["- item\n---", []],
    ["> quote\n===", []],
    ["```\n# not\n```\n# yes", [[1, "yes"]]],
    ["~~~~\n# not\n~~~\n# still code\n~~~~\n#  [Link](x) and `code` ", [[1, "Link and code"]]],
    ["#\n# \r\n#hashtag", [[1, ""], [1, ""]]],
    ["   ### indented\n    # too far", [[3, "indented"]]],
  ])("%j", (body, expected) => expect(markdownHeadings(body).map((h) => [h.level, h.text])).toEqual(expected));
});

describe("the scroll position kept when blocks above the view change height", () => {
  it.each([
    ["a block above grew", { current: 1000, seen: 1000, end: 5000, shift: 200 }, 1200],
    ["a block above shrank, away from the end", { current: 1000, seen: 1000, end: 5000, shift: -200 }, 800],
    // The engine pulled the view back from 4000 to the new end; the shrink is counted once.
    ["a block above shrank at the end", { current: 3800, seen: 4000, end: 3800, shift: -200 }, 3800],
    ["a block above shrank, partly pulled back", { current: 3900, seen: 4000, end: 3900, shift: -200 }, 3800],
    ["the user scrolled up before the shrink was seen", { current: 2000, seen: 4000, end: 3800, shift: -200 }, 1800],
    ["never above the top", { current: 100, seen: 100, end: 5000, shift: -300 }, 0],
  ])("%s", (_, input, expected) => expect(keptScrollTop(input)).toBe(expected));
});

// A fake ResizeObserver the test drives: it reports the blocks' heights.
class SizeObserver extends WatchedElements {
  static current: SizeObserver | null = null;
  constructor(private readonly callback: ResizeObserverCallback) {
    super();
    SizeObserver.current = this;
  }
  /** Reports every watched block at the height given, the blocks lying below the view. */
  report(_host: HTMLElement, height: (path: string) => number) {
    const entries = [...this.observed].map((target) => {
      const value = height((target as HTMLElement).dataset.path!);
      (target as HTMLElement).getBoundingClientRect = () => ({ top: 10_000, height: value }) as DOMRect;
      return { target };
    });
    act(() => this.callback(entries as unknown as ResizeObserverEntry[], this as unknown as ResizeObserver));
  }
}


describe("the stack view", () => {
  let host: HTMLDivElement;
  let root: Root;
  let files: MemoryFiles;
  let store: DocumentStore;
  let actions: { [K in keyof EditorStackActions]: ReturnType<typeof vi.fn> };
  const paths = Array.from({ length: 300 }, (_, i) => `/lib/Plan/f${String(i).padStart(3, "0")}.md`);

  beforeEach(() => {
    vi.stubGlobal("IntersectionObserver", NearnessObserver);
    host = document.body.appendChild(document.createElement("div"));
    root = createRoot(host);
    files = new MemoryFiles();
    paths.forEach((path, i) => files.put(path, `# File ${i}\n\nText of file ${i}.\n`));
    let next = 0;
    store = new DocumentStore(files, documentCodec, { idFactory: () => `doc-${++next}` });
    actions = {
      loadDocument: vi.fn((path: string) => store.load(path)),
      onLoadError: vi.fn(),
      onBodyChange: vi.fn((path: string, body: string) => store.updateBody(store.findIdByPath(path)!, body)),
      onTableWidthsChange: vi.fn(),
      onResolveConflict: vi.fn(),
      onOpenInFileView: vi.fn(),
      onHideFile: vi.fn(),
      onActiveHandle: vi.fn(),
      onFocusBlock: vi.fn(),
      onCloseOutline: vi.fn(),
    };
  });
  afterEach(() => {
    act(() => root.unmount());
    host.remove();
    vi.unstubAllGlobals();
  });

  const render = async (props: Partial<EditorStackViewProps> = {}) => {
    await act(async () =>
      root.render(
        <EditorStackView
          scopeKey="project:plan"
          paths={paths}
          activePath={paths[0]!}
          activeFollowed={false}
          overviewPaths={[]}
          repository={store}
          actions={actions as unknown as EditorStackActions}
          tableColumnWidths={{}}
          rawMode={false}
          markdownColors
          colorMode="dark"
          pageMode={false}
          synonymsEnabled={false}
          readOnly={false}
          outlineOpen={false}
          grid={false}
          gridColumns={0}
          {...props}
        />,
      ),
    );
  };
  const settle = () => act(async () => void (await new Promise((resolve) => setTimeout(resolve, 0))));
  const liveEditors = () => [...host.querySelectorAll<HTMLElement>(".editor-stack-block")].filter((block) => block.querySelector(".ProseMirror")).map((block) => block.dataset.path);
  const editorOf = (path: string) => (host.querySelector(`[data-path="${path}"] .ProseMirror`) as HTMLElement & { editor: Editor }).editor;

  it("mounts editors only for the blocks near the view and the active one", async () => {
    await render({ activePath: paths[150]! });
    NearnessObserver.current!.show(paths.slice(0, 3));
    await settle();
    expect(liveEditors()).toEqual([paths[0], paths[1], paths[2], paths[150]]);
    expect(host.querySelectorAll(".editor-stack-block__placeholder")).toHaveLength(296);
    expect(actions.loadDocument).toHaveBeenCalledTimes(4);

    NearnessObserver.current!.show([paths[299]!]);
    await settle();
    expect(liveEditors()).toEqual([paths[150], paths[299]]);
  });

  const block = (path: string) => host.querySelector<HTMLElement>(`[data-path="${path}"]`)!;

  it("draws a placeholder as tall as the loaded body's estimate", async () => {
    await act(async () => void (await store.load(paths[7]!)));
    await render({ paths: paths.slice(0, 12), activePath: paths[1]! });
    expect(block(paths[7]!).style.height).toBe(`${estimateBodyHeight(store.getBodyByPath(paths[7]!))}px`);
  });

  it("keeps a live block that is still loading as tall as its placeholder was", async () => {
    actions.loadDocument.mockImplementation(() => new Promise(() => {}));
    await render({ paths: paths.slice(0, 3), activePath: paths[0]! });
    expect([block(paths[0]!).style.minHeight, block(paths[0]!).dataset.settled]).toEqual(["320px", "false"]);
  });

  it("gives a block back the height it was drawn at, whether its editor mounts or unmounts or its body leaves the cache", async () => {
    // Paths of their own: the heights drawn are remembered for the whole page.
    const own = Array.from({ length: 4 }, (_, i) => `/lib/Heights/h${i}.md`);
    own.forEach((path, i) => files.put(path, `# Heights ${i}\n\nText.\n`));
    const drawn = new Map<string, number>([[own[2]!, 356]]);
    vi.stubGlobal("ResizeObserver", SizeObserver);
    await act(async () => void (await store.load(own[3]!)));
    await render({ paths: own, activePath: own[0]! });
    await settle();
    // The placeholder is measured as drawn, then its editor mounts at its true height.
    SizeObserver.current!.report(host, (path) => Number.parseFloat(block(path).style.height) || 0);
    NearnessObserver.current!.show([own[2]!]);
    await settle();
    expect(block(own[2]!).querySelector(".ProseMirror")).not.toBeNull();
    expect(block(own[2]!).style.height).toBe("");
    SizeObserver.current!.report(host, (path) => drawn.get(path) ?? 0);

    NearnessObserver.current!.show([]);
    await settle();
    expect(block(own[2]!).style.height).toBe("356px");
    // Another placeholder keeps its first height when its body is dropped from the cache.
    const before = block(own[3]!).style.height;
    expect(before).not.toBe(`${estimateBodyHeight(undefined)}px`);
    act(() => void store.pruneCleanCache([], 0, 0));
    expect(store.getBodyByPath(own[3]!)).toBeUndefined();
    await render({ paths: own, activePath: own[0]! });
    expect(block(own[3]!).style.height).toBe(before);
  });

  it("sends an edit of one block to that file only, and shows changes made elsewhere without reporting them", async () => {
    await render({ paths: paths.slice(0, 12) });
    NearnessObserver.current!.show(paths.slice(0, 2));
    await settle();
    act(() => void editorOf(paths[1]!).commands.insertContentAt(1, "Edited "));
    expect(actions.onBodyChange.mock.calls).toEqual([[paths[1], "# Edited File 1\n\nText of file 1."]]);

    actions.onBodyChange.mockClear();
    act(() => void store.updateBody(store.findIdByPath(paths[0]!)!, "# Changed elsewhere\n"));
    expect(editorOf(paths[0]!).state.doc.textContent).toBe("Changed elsewhere");
    expect(actions.onBodyChange).not.toHaveBeenCalled();
  });

  it.each<[string, (id: string) => Promise<unknown> | unknown, string]>([
    ["another view of the document, with a new text", (id) => store.updateBody(id, "# Elsewhere\n"), "Elsewhere"],
    ["another view of the document, back to the text before the key", (id) => store.updateBody(id, "# File 1\n\nText of file 1."), "File 1Text of file 1."],
    ["another program, once the edit is saved", async (id) => {
      await store.flush(id);
      files.put(paths[1]!, "# From disk\n");
      await store.reloadExternal(id);
    }, "From disk"],
  ])("keeps a block's own typing, and shows a change from %s at once", async (_name, change, shown) => {
    await render({ paths: paths.slice(0, 12) });
    NearnessObserver.current!.show(paths.slice(0, 2));
    await settle();
    const id = store.findIdByPath(paths[1]!)!;
    for (const key of ["A", "B"]) act(() => void editorOf(paths[1]!).commands.insertContentAt(1, key));
    expect(editorOf(paths[1]!).state.doc.textContent).toBe("BAFile 1Text of file 1.");
    expect(store.getState(id)!.body).toBe("# BAFile 1\n\nText of file 1.");
    await act(async () => void (await change(id)));
    expect(editorOf(paths[1]!).state.doc.textContent).toBe(shown);
    expect(actions.onBodyChange).toHaveBeenCalledTimes(2);
  });

  it("keeps what was typed in a block's raw text once raw editing is turned off, and saves later typing on top of it", async () => {
    await render({ paths: paths.slice(0, 12), rawMode: true });
    NearnessObserver.current!.show(paths.slice(0, 2));
    await settle();
    const area = block(paths[1]!).querySelector("textarea")!;
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!.call(area, "# Typed raw\n\nText of file 1.");
      area.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await render({ paths: paths.slice(0, 12), rawMode: false });
    expect(editorOf(paths[1]!).state.doc.textContent).toBe("Typed rawText of file 1.");
    act(() => void editorOf(paths[1]!).commands.insertContentAt(1, "Then "));
    expect(store.getState(store.findIdByPath(paths[1]!)!)!.body).toBe("# Then Typed raw\n\nText of file 1.");
  });

  it("shows a conflicted file read-only with its notice until it is resolved", async () => {
    await render({ paths: paths.slice(0, 12) });
    await settle();
    const id = store.findIdByPath(paths[0]!)!;
    files.put(paths[0]!, "outside\n");
    act(() => void store.updateBody(id, "# mine\n"));
    await act(async () => void (await store.flush(id).catch(() => undefined)));
    expect(host.textContent).toContain(CONFLICT_NOTICE);
    expect(editorOf(paths[0]!).isEditable).toBe(false);
    act(() => host.querySelector<HTMLButtonElement>(".editor-stack-block__notice button")!.click());
    expect(actions.onResolveConflict).toHaveBeenCalledWith(paths[0]);
  });

  it("tells the host when another block takes the focus, and gives it the active editor", async () => {
    await render({ paths: paths.slice(0, 12) });
    NearnessObserver.current!.show(paths.slice(0, 2));
    await settle();
    expect(actions.onActiveHandle).toHaveBeenLastCalledWith(expect.objectContaining({ focus: expect.any(Function) }), paths[0]);
    act(() => editorOf(paths[1]!).view.dom.dispatchEvent(new FocusEvent("focus", { bubbles: false })));
    act(() => editorOf(paths[1]!).view.dom.dispatchEvent(new FocusEvent("focusin", { bubbles: true })));
    expect(actions.onFocusBlock).toHaveBeenCalledWith(paths[1]);
    act(() => host.querySelector<HTMLButtonElement>(`[aria-label="Hide f001 from this view"]`)!.click());
    expect(actions.onHideFile).toHaveBeenCalledWith(paths[1]);
  });

  it("lists each file's headings in the outline", async () => {
    await render({ paths: paths.slice(0, 6), outlineOpen: true });
    await vi.waitFor(() => expect(host.querySelectorAll(".editor-stack-outline__heading")).toHaveLength(6));
    expect(host.querySelector(".editor-stack-outline__heading")!.textContent).toBe("H1 File 0");
    expect(host.querySelector(".editor-stack-outline__file--active")!.getAttribute("title")).toBe(paths[0]);
  });
});
