// Text shown in an empty editor.
import { Extension } from "@tiptap/core";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import { Decoration, DecorationSet } from "@tiptap/pm/view";

export const Placeholder = Extension.create<{ text: string }>({
  name: "placeholder",
  addOptions: () => ({ text: "" }),
  addProseMirrorPlugins() {
    const { text } = this.options;
    return [
      new Plugin({
        key: new PluginKey("placeholder"),
        props: {
          decorations(state) {
            const only = state.doc.firstChild;
            if (!text || state.doc.childCount !== 1 || !only?.isTextblock || only.content.size) return null;
            return DecorationSet.create(state.doc, [Decoration.node(0, only.nodeSize, { class: "is-editor-empty", "data-placeholder": text })]);
          },
        },
      }),
    ];
  },
});
