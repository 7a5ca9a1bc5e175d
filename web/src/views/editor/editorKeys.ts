// Heading keys, copying as Markdown and leaving the editor by the arrow keys.
import { Extension } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { writeMarkdown } from "../../model/markdown";

export interface EditorKeysOptions {
  /** Called when the caret leaves the first or last line; true when the host moved the focus. */
  onArrowEdge: (() => ((direction: "up" | "down") => boolean) | undefined) | null;
  /** Where the selection's Markdown goes on copy; the system clipboard when null. */
  writeClipboard: ((text: string) => Promise<void>) | null;
}

export const EditorKeys = Extension.create<EditorKeysOptions>({
  name: "editorKeys",

  addOptions() {
    return {
      onArrowEdge: null,
      writeClipboard: null,
    };
  },

  addKeyboardShortcuts() {
    const headings = Object.fromEntries(
      ([1, 2, 3, 4, 5, 6] as const).map((level) => [`Mod-${level}`, () => this.editor.commands.toggleHeading({ level })]),
    );
    const edge = (direction: "up" | "down") => () => {
      const handler = this.options.onArrowEdge?.();
      const { state, view } = this.editor;
      if (!handler || !state.selection.empty) return false;
      const $pos = state.selection.$from;
      const blockIndex = direction === "up" ? 0 : state.doc.childCount - 1;
      // Only the document's first (last) top-level block counts as the editor's edge.
      if ($pos.index(0) !== blockIndex || !isEdgeTextblock(state.doc.child(blockIndex), $pos.parent, direction)) return false;
      if (!view.endOfTextblock(direction)) return false;
      return handler(direction);
    };
    return {
      ...headings,
      "Mod-0": () => this.editor.commands.setParagraph(),
      Backspace: () => {
        const { selection } = this.editor.state;
        if (!selection.empty || selection.$from.parent.type.name !== "heading" || selection.$from.parentOffset !== 0) return false;
        return this.editor.commands.setParagraph();
      },
      "Mod-c": () => {
        const { selection, schema } = this.editor.state;
        // Without a clipboard to write to, the browser's own copy runs instead.
        const write = this.options.writeClipboard ?? (navigator.clipboard ? (text: string) => navigator.clipboard.writeText(text) : null);
        if (selection.empty || !write) return false;
        const content = selection.content().content;
        const doc = content.firstChild?.isInline ? schema.topNodeType.create(null, schema.nodes.paragraph.create(null, content)) : schema.topNodeType.create(null, content);
        write(writeMarkdown(doc)).catch((error) => console.error("Copy as Markdown:", error));
        return true;
      },
      ArrowUp: edge("up"),
      ArrowDown: edge("down"),
    };
  },
});

function isEdgeTextblock(block: ProseMirrorNode, parent: ProseMirrorNode, direction: "up" | "down"): boolean {
  let edge = block;
  while (!edge.isTextblock && edge.childCount) edge = direction === "up" ? edge.firstChild! : edge.lastChild!;
  return edge === parent;
}
