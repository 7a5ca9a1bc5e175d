// Space after a block opener turns the block into that kind of block.
import { Extension, type Editor } from "@tiptap/core";

export type SpaceRule =
  | { kind: "heading"; level: number; remove: number }
  | { kind: "bulletList"; remove: number }
  | { kind: "orderedList"; start: number; remove: number }
  | { kind: "codeBlock"; remove: number }
  | { kind: "blockquote"; remove: number };

/** Positions before the caret that the Space rules look at. */
export const SPACE_WINDOW = 10;

/** The rule for the text of the ten positions before the caret, or null. */
export function spaceRuleFor(textBefore: string): SpaceRule | null {
  if (/^#{1,6}$/.test(textBefore)) return { kind: "heading", level: textBefore.length, remove: textBefore.length };
  if (textBefore === "-" || textBefore === "*") return { kind: "bulletList", remove: 1 };
  if (/^\d+\.$/.test(textBefore)) return { kind: "orderedList", start: Number.parseInt(textBefore, 10), remove: textBefore.length };
  if (textBefore.endsWith("```")) return { kind: "codeBlock", remove: 3 };
  if (textBefore === ">") return { kind: "blockquote", remove: 1 };
  return null;
}

/** Block boundaries count as positions but add no characters. */
export function textBeforeCaret(editor: Editor, positions: number): string {
  const { from } = editor.state.selection;
  return editor.state.doc.textBetween(Math.max(0, from - positions), from, "", "");
}

export function applySpaceRule(editor: Editor): boolean {
  const { selection } = editor.state;
  if (!selection.empty || selection.$from.parent.type.spec.code) return false;
  const rule = spaceRuleFor(textBeforeCaret(editor, SPACE_WINDOW));
  if (!rule) return false;
  const from = selection.from;
  const chain = editor.chain().deleteRange({ from: from - rule.remove, to: from });
  switch (rule.kind) {
    case "heading":
      return chain.setNode("heading", { level: rule.level }).run();
    case "bulletList":
      return chain.toggleBulletList().run();
    case "orderedList":
      return chain.toggleOrderedList().updateAttributes("orderedList", { start: rule.start }).run();
    case "codeBlock":
      return chain.setCodeBlock().run();
    case "blockquote":
      return chain.setBlockquote().run();
  }
}

/** Enter after a line that starts like a heading continues with a heading of that level. */
export const ENTER_WINDOW = 100;

export function headingLevelForEnter(textBefore: string): number | null {
  const match = /^(#{1,6})\s/.exec(textBefore);
  return match ? match[1].length : null;
}

export const BlockShortcuts = Extension.create({
  name: "blockShortcuts",
  addKeyboardShortcuts() {
    return {
      Space: () => applySpaceRule(this.editor),
      Enter: () => {
        // A `# ` line in code is a comment, not a heading opener.
        if (this.editor.state.selection.$from.parent.type.spec.code) return false;
        const level = headingLevelForEnter(textBeforeCaret(this.editor, ENTER_WINDOW));
        if (level === null) return false;
        return this.editor.chain().splitBlock().setNode("heading", { level }).run();
      },
    };
  },
});
