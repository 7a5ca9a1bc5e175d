// The current document's pages: the outline's page actions carried out in the
// editor, each offered for undo, and the document's page list kept in step
// with the page markers the editor reports.
import type { MarkdownMarker } from "../model/markdown";
import type { MarkdownEditorHandle } from "../views/editor";
import type { EditorSection, OutlinePanelProps } from "../views/outline";

export const PAGE_TOASTS = {
  created: "Created page",
  renamed: "Renamed page",
  removed: "Removed page, kept content",
  reordered: "Reordered pages",
  moved: "Moved content into page",
} as const;

/** The pages the markers name, in their order; null when they are the stored list. */
export function sectionsFromMarkers(markers: readonly MarkdownMarker[], stored: readonly EditorSection[] | undefined): EditorSection[] | null {
  const pages = markers.filter((marker) => marker.kind === "page").map(({ id, name }) => ({ id, name }));
  const current = stored ?? [];
  const same = pages.length === current.length && pages.every((page, index) => page.id === current[index]!.id && page.name === current[index]!.name);
  return same ? null : pages;
}

export interface PageActionDeps {
  editor(): MarkdownEditorHandle | null;
  /** The page shown alone, or null for all of them. */
  active: string | null;
  /** Shows one page (null: all), in the outline and in the editor. */
  show(id: string | null): void;
  /** Offers the editor change just made for undo, with this message. */
  offerUndo(message: string): void;
  now(): number;
}

export type PageActions = Pick<OutlinePanelProps, "onSelectSection" | "onAddSection" | "onRenameSection" | "onDeleteSection" | "onReorderSections" | "onMoveUnpagedBundle">;

export function pageActions(deps: PageActionDeps): PageActions {
  // Each action acts on the editor as it is when the user acts.
  const withEditor = (act: (editor: MarkdownEditorHandle) => string | null) => {
    const editor = deps.editor();
    const message = editor && act(editor);
    if (message) deps.offerUndo(message);
  };
  return {
    onSelectSection: (id) => deps.show(id),
    onAddSection: (name) =>
      withEditor((editor) => {
        const id = `es-${deps.now()}`;
        editor.insertTabMarker(id, name);
        deps.show(id);
        return PAGE_TOASTS.created;
      }),
    onRenameSection: (id, name) =>
      withEditor((editor) => {
        editor.renameTabMarker(id, name);
        return PAGE_TOASTS.renamed;
      }),
    onDeleteSection: (id) =>
      withEditor((editor) => {
        editor.detachPage(id);
        if (deps.active === id) deps.show(null);
        return PAGE_TOASTS.removed;
      }),
    onReorderSections: (pages) => withEditor((editor) => (editor.reorderTabMarkers(pages.map((page) => page.id)) ? PAGE_TOASTS.reordered : null)),
    onMoveUnpagedBundle: (bundleId, pageId, pos) => withEditor((editor) => (editor.moveUnpagedBundle(bundleId, pageId, pos) ? PAGE_TOASTS.moved : null)),
  };
}
