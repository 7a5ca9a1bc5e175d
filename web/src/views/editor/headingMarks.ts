// The heading that holds the caret shows its Markdown level as a prefix that
// cannot be selected or edited (visible only when the host switches it on).
// Making a decoration set walks the document's top-level blocks, so it is
// made when the caret enters a heading or its level changes; typing in the
// heading only moves the one it has.
import { Extension } from "@tiptap/core";
import { Plugin, PluginKey, type EditorState } from "@tiptap/pm/state";
import { Decoration, DecorationSet } from "@tiptap/pm/view";

function prefix(level: number): HTMLElement {
  const mark = document.createElement("span");
  mark.className = "heading-mark";
  mark.contentEditable = "false";
  mark.textContent = `${"#".repeat(level)} `;
  return mark;
}

interface Marked {
  start: number;
  end: number;
  level: number;
  set: DecorationSet;
}

/** The heading holding the caret, without its decorations. */
function caretHeading(state: EditorState): Omit<Marked, "set"> | null {
  const { $from } = state.selection;
  if ($from.parent.type.name !== "heading") return null;
  return { start: $from.before(), end: $from.after(), level: Number($from.parent.attrs.level) || 1 };
}

function draw(state: EditorState, heading: Omit<Marked, "set">): Marked {
  const { start, end, level } = heading;
  return {
    ...heading,
    set: DecorationSet.create(state.doc, [
      Decoration.node(start, end, { class: "has-cursor" }),
      Decoration.widget(start + 1, () => prefix(level), { side: -1, ignoreSelection: true, key: `heading-mark-${level}` }),
    ]),
  };
}

const headingMarksKey = new PluginKey<Marked | null>("headingMarks");

export const HeadingMarks = Extension.create({
  name: "headingMarks",
  addProseMirrorPlugins() {
    return [
      new Plugin<Marked | null>({
        key: headingMarksKey,
        state: {
          init: (_, state) => {
            const heading = caretHeading(state);
            return heading && draw(state, heading);
          },
          apply: (tr, previous, _before, state) => {
            const heading = caretHeading(state);
            if (!heading) return null;
            if (!previous || previous.level !== heading.level) return draw(state, heading);
            if (!tr.docChanged) return previous.start === heading.start && previous.end === heading.end ? previous : draw(state, heading);
            // The same heading, moved or edited: its decorations follow it when they still cover it whole.
            const set = previous.set.map(tr.mapping, tr.doc);
            const covered = set.find(heading.start, heading.end).some((decoration) => decoration.from === heading.start && decoration.to === heading.end);
            return covered && tr.mapping.map(previous.start) === heading.start ? { ...heading, set } : draw(state, heading);
          },
        },
        props: {
          decorations: (state) => headingMarksKey.getState(state)?.set ?? null,
        },
      }),
    ];
  },
});
