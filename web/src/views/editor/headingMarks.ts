// The heading that holds the caret shows its Markdown level as a prefix that
// cannot be selected or edited (visible only when the host switches it on).
import { Extension } from "@tiptap/core";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import { Decoration, DecorationSet } from "@tiptap/pm/view";

function prefix(level: number): HTMLElement {
  const mark = document.createElement("span");
  mark.className = "heading-mark";
  mark.contentEditable = "false";
  mark.textContent = `${"#".repeat(level)} `;
  return mark;
}

export const HeadingMarks = Extension.create({
  name: "headingMarks",
  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: new PluginKey("headingMarks"),
        props: {
          decorations(state) {
            const { $from } = state.selection;
            if ($from.parent.type.name !== "heading") return null;
            const start = $from.before();
            const level = Number($from.parent.attrs.level) || 1;
            return DecorationSet.create(state.doc, [
              Decoration.node(start, $from.after(), { class: "has-cursor" }),
              Decoration.widget(start + 1, () => prefix(level), { side: -1, ignoreSelection: true, key: `heading-mark-${level}` }),
            ]);
          },
        },
      }),
    ];
  },
});
