// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { PAGE_TOASTS, pageActions, sectionsFromMarkers, type PageActionDeps } from "../../src/app/editorPages";
import type { MarkdownMarker } from "../../src/model/markdown";
import type { MarkdownEditorHandle } from "../../src/views/editor";

const marker = (id: string, name: string, kind: "page" | "unpaged" = "page"): MarkdownMarker => ({ id, name, kind, pos: 0, end: 0, rangeEnd: 0 });

describe("the page list from the editor's markers", () => {
  it.each<[string, MarkdownMarker[], { id: string; name: string }[] | undefined, { id: string; name: string }[] | null]>([
    ["no markers and nothing stored", [], undefined, null],
    ["the stored pages", [marker("__unpaged-prefix__", "Unpaged content", "unpaged"), marker("a", "Intro")], [{ id: "a", name: "Intro" }], null],
    ["a new page", [marker("a", "Intro"), marker("b", "Body")], [{ id: "a", name: "Intro" }], [{ id: "a", name: "Intro" }, { id: "b", name: "Body" }]],
    ["a renamed page", [marker("a", "Start")], [{ id: "a", name: "Intro" }], [{ id: "a", name: "Start" }]],
    ["pages in another order", [marker("b", "Body"), marker("a", "Intro")], [{ id: "a", name: "Intro" }, { id: "b", name: "Body" }], [{ id: "b", name: "Body" }, { id: "a", name: "Intro" }]],
    ["a page detached into unpaged content", [marker("a", "Unpaged content", "unpaged")], [{ id: "a", name: "Intro" }], []],
  ])("%s", (_name, markers, stored, expected) => {
    expect(sectionsFromMarkers(markers, stored)).toEqual(expected);
  });
});

describe("page actions from the outline", () => {
  function setup(active: string | null = null, answers: { reorder?: boolean; move?: boolean } = {}) {
    const editor = {
      insertTabMarker: vi.fn(),
      renameTabMarker: vi.fn(),
      detachPage: vi.fn(),
      reorderTabMarkers: vi.fn(() => answers.reorder ?? true),
      moveUnpagedBundle: vi.fn(() => answers.move ?? true),
    };
    const deps: PageActionDeps = {
      editor: () => editor as unknown as MarkdownEditorHandle,
      active,
      show: vi.fn(),
      offerUndo: vi.fn(),
      now: () => 1700000000000,
    };
    return { editor, deps, actions: pageActions(deps) };
  }

  it("adds a page with a time-made id, shows it alone and offers the undo", () => {
    const { editor, deps, actions } = setup();
    actions.onAddSection("Ideas");
    expect(editor.insertTabMarker).toHaveBeenCalledWith("es-1700000000000", "Ideas");
    expect(deps.show).toHaveBeenCalledWith("es-1700000000000");
    expect(deps.offerUndo).toHaveBeenCalledWith(PAGE_TOASTS.created);
  });

  it("renames and removes a page, showing every page again when the removed one was shown", () => {
    const { editor, deps, actions } = setup("a");
    actions.onRenameSection("a", "Start");
    actions.onDeleteSection("b");
    expect(deps.show).not.toHaveBeenCalled();
    actions.onDeleteSection("a");
    expect(editor.renameTabMarker).toHaveBeenCalledWith("a", "Start");
    expect(editor.detachPage.mock.calls).toEqual([["b"], ["a"]]);
    expect(deps.show).toHaveBeenCalledWith(null);
    expect(vi.mocked(deps.offerUndo).mock.calls).toEqual([[PAGE_TOASTS.renamed], [PAGE_TOASTS.removed], [PAGE_TOASTS.removed]]);
  });

  it.each([
    ["reorders pages", { reorder: true }, [PAGE_TOASTS.reordered]],
    ["offers nothing when the order stays", { reorder: false }, []],
  ])("%s", (_name, answers, offered) => {
    const { editor, deps, actions } = setup(null, answers);
    actions.onReorderSections([{ id: "b", name: "Body" }, { id: "a", name: "Intro" }]);
    expect(editor.reorderTabMarkers).toHaveBeenCalledWith(["b", "a"]);
    expect(vi.mocked(deps.offerUndo).mock.calls.flat()).toEqual(offered);
  });

  it.each([
    ["moves unpaged content into a page", { move: true }, [PAGE_TOASTS.moved]],
    ["offers nothing when the editor refuses the move", { move: false }, []],
  ])("%s", (_name, answers, offered) => {
    const { editor, deps, actions } = setup(null, answers);
    actions.onMoveUnpagedBundle("u1", "a", 12);
    expect(editor.moveUnpagedBundle).toHaveBeenCalledWith("u1", "a", 12);
    expect(vi.mocked(deps.offerUndo).mock.calls.flat()).toEqual(offered);
  });

  it("selects a page, or all of them, and does nothing without an editor", () => {
    const { deps, actions } = setup();
    actions.onSelectSection("a");
    actions.onSelectSection(null);
    expect(vi.mocked(deps.show).mock.calls).toEqual([["a"], [null]]);
    const offerUndo = vi.fn();
    pageActions({ ...deps, editor: () => null, offerUndo }).onAddSection("Ideas");
    expect(offerUndo).not.toHaveBeenCalled();
  });
});
