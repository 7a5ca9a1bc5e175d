// A document made from the new-file shortcut opens with the cursor at the end
// of its editor, once that editor has loaded; the request is served once and
// only for the document it names.
import type { Editor } from "@tiptap/core";
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { EditorPane } from "../../src/app/EditorPane";
import { createStateCell, DocumentSet } from "../../src/stores/activation";
import { DocumentStore, OpenDocumentCoordinator } from "../../src/stores/documentStore";
import { documentCodec } from "../../src/model/documents";
import { MemoryFiles } from "../stores/documentStore/memoryFiles";
import { mount, type Mounted } from "../ui/dom";

let mounted: Mounted | undefined;
let stop: () => void = () => undefined;
// jsdom lays nothing out: the editor scrolling its selection into view measures empty boxes.
const rangeBoxes = { getClientRects: Range.prototype.getClientRects, getBoundingClientRect: Range.prototype.getBoundingClientRect };
beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect = () => new DOMRect();
});
afterEach(() => {
  Object.assign(Range.prototype, rangeBoxes);
  mounted?.unmount();
  mounted = undefined;
  stop();
});

const VALUES = { view: "file", showEmpty: false, grid: false, gridColumns: 1, showOutline: false, canvasMode: false, rawMode: false, markdownColors: false, headingMarks: false } as const;

function pane() {
  const files = new MemoryFiles();
  files.put("/lib/a.md", "First line\n\nLast line");
  files.put("/lib/b.md", "Other");
  const store = new DocumentStore(files, documentCodec);
  const documents = new DocumentSet({
    store, coordinator: new OpenDocumentCoordinator(store), showErrorToast: () => undefined, forgetFile: () => undefined, handleExternalDocumentChange: () => undefined,
  });
  stop = documents.start();
  const request = createStateCell<string | null>(null);
  mounted = mount(
    <EditorPane
      documents={documents}
      values={VALUES}
      onSettingChange={() => undefined}
      project={null}
      onChooseScope={() => undefined}
      focusMode={false}
      onFocusModeChange={() => undefined}
      theme="light"
      statistic="words"
      onStatisticChange={() => undefined}
      settings={{}}
      updateSettings={() => undefined}
      store={store}
      offerEditorUndo={() => undefined}
      focusEndRequest={request}
    />,
  );
  const open = (path: string) => act(async () => void (await documents.requestDocumentActivation({ path, source: "create" })));
  const editor = async () => {
    await vi.waitFor(() => expect(mounted!.host.querySelector(".ProseMirror")).not.toBeNull(), { timeout: 10_000 });
    return (mounted!.host.querySelector(".ProseMirror") as HTMLElement & { editor: Editor }).editor;
  };
  return { request, open, editor };
}

describe("the cursor of a document made from the shortcut", () => {
  it("goes to the end of its editor once the editor exists, and the request is used up", async () => {
    const w = pane();
    await w.open("/lib/a.md");
    act(() => w.request.update(() => "/lib/a.md"));
    const editor = await w.editor();
    // The editor's own focus command waits a frame.
    await vi.waitFor(() => {
      expect(w.request.get()).toBeNull();
      expect(editor.view.dom.contains(document.activeElement)).toBe(true);
      expect(editor.state.selection.from).toBe(editor.state.doc.content.size - 1);
    }, { timeout: 10_000 });
  });

  it("waits while another document is current", async () => {
    const w = pane();
    await w.open("/lib/b.md");
    const editor = await w.editor();
    act(() => w.request.update(() => "/lib/a.md"));
    expect(w.request.get()).toBe("/lib/a.md");
    expect(editor.state.selection.from).toBe(1);
  });
});
