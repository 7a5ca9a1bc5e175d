import { act } from "react";
import { afterEach, describe, expect, it } from "vitest";
import {
  createStateCell, INITIAL_DOCUMENT_SET, onlyTextsDiffer, useDocumentSetView, useDocumentText, type DocumentSetState,
} from "../../../src/stores/activation";
import { mount, type Mounted } from "../../ui/dom";

const OPEN: DocumentSetState = {
  ...INITIAL_DOCUMENT_SET,
  activeFile: "/lib/A.md",
  content: "a",
  openFiles: [{ path: "/lib/A.md", name: "A", content: "a", modified: false }],
};
const typed = (state: DocumentSetState, text: string, modified = state.openFiles[0]!.modified): DocumentSetState => ({
  ...state,
  content: text,
  openFiles: [{ ...state.openFiles[0]!, content: text, modified }],
});

describe("what a key press changes for the frame", () => {
  it.each<[string, DocumentSetState, boolean]>([
    ["the same state", OPEN, true],
    ["the text typed, in the state and its open entry", typed(OPEN, "ab"), true],
    ["the first key marks the entry modified", typed(OPEN, "ab", true), false],
    ["another document current", { ...OPEN, activeFile: "/lib/B.md" }, false],
    ["a document opened beside it", { ...OPEN, openFiles: [...OPEN.openFiles, { path: "/lib/B.md", name: "B", content: "", modified: false }] }, false],
    ["an entry renamed", { ...OPEN, openFiles: [{ ...OPEN.openFiles[0]!, name: "A2" }] }, false],
    ["metadata changed", { ...OPEN, fileDataMap: {} }, false],
  ])("%s: only texts differ is %s", (_, next, same) => {
    expect(onlyTextsDiffer(OPEN, next)).toBe(same);
  });
});

describe("subscribing to the document set", () => {
  let mounted: Mounted | undefined;
  afterEach(() => {
    mounted?.unmount();
    mounted = undefined;
  });

  it("re-renders the frame's views on every change but typing, and the text's reader on every key", () => {
    const set = { state: createStateCell(OPEN) };
    const renders = { view: 0, text: 0 };
    let seen = "";
    function Text() {
      renders.text++;
      seen = useDocumentText(set);
      return null;
    }
    function Frame() {
      renders.view++;
      const view = useDocumentSetView(set);
      return <span data-open={view.openFiles.length}>{view.activeFile}<Text /></span>;
    }
    mounted = mount(<Frame />);
    const type = (text: string, modified?: boolean) => act(() => set.state.update((state) => typed(state, text, modified)));
    type("ab", true);
    expect(renders).toEqual({ view: 2, text: 2 });
    for (const text of ["abc", "abcd", "abc"]) type(text);
    expect(renders).toEqual({ view: 2, text: 5 });
    expect(seen).toBe("abc");
    act(() => set.state.update((state) => ({ ...state, activeFile: "/lib/B.md" })));
    expect(renders.view).toBe(3);
    expect(mounted.host.textContent).toBe("/lib/B.md");
  });
});
