// Heading keys, copying as Markdown and leaving the editor by the arrow keys.
import { Extension } from "@tiptap/core";
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { Plugin, type EditorState } from "@tiptap/pm/state";
import { writeMarkdown } from "../../model/markdown";

export interface EditorKeysOptions {
  /** Called when the caret leaves the first or last line; true when the host moved the focus. */
  onArrowEdge: (() => ((direction: "up" | "down") => boolean) | undefined) | null;
}

export const EditorKeys = Extension.create<EditorKeysOptions>({
  name: "editorKeys",

  addOptions() {
    return {
      onArrowEdge: null,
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
      // Only the document's first (last) text block counts as the editor's edge;
      // a page marker or rule before (after) it holds no caret.
      if (edgeTextblock(state.doc, direction === "up") !== state.selection.$from.parent) return false;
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
      ArrowUp: edge("up"),
      ArrowDown: edge("down"),
    };
  },

  // Copying puts the selection's Markdown on the clipboard as plain text. It
  // answers the copy event, not the key: a read-only editor holds no focus and
  // gets no keys, yet the copy of its selection reaches it (the Edit menu's too).
  addProseMirrorPlugins() {
    return [
      new Plugin({
        props: {
          handleDOMEvents: {
            copy: (view, event) => {
              if (view.state.selection.empty || !event.clipboardData) return false;
              event.clipboardData.clearData();
              event.clipboardData.setData("text/plain", selectionMarkdown(view.state));
              event.preventDefault();
              return true;
            },
          },
        },
      }),
    ];
  },
});

function selectionMarkdown(state: EditorState): string {
  const { selection, schema } = state;
  const content = selection.content().content;
  const doc = content.firstChild?.isInline ? schema.topNodeType.create(null, schema.nodes.paragraph.create(null, content)) : schema.topNodeType.create(null, content);
  return writeMarkdown(doc);
}

/** The first (or last) text block inside `node`, looking from its start (or end). */
function edgeTextblock(node: ProseMirrorNode, fromStart: boolean): ProseMirrorNode | null {
  if (node.isTextblock) return node;
  for (let step = 0; step < node.childCount; step++) {
    const found = edgeTextblock(node.child(fromStart ? step : node.childCount - 1 - step), fromStart);
    if (found) return found;
  }
  return null;
}
