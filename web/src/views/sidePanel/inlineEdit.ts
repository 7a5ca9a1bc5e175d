// How an inline edit of a note or task ends: which keys save, and when blank text is kept out.

export type InlineEnd = "enter" | "mod-enter" | "escape" | "blur";
export type InlineKind = "note" | "task";

/** Whether ending the edit this way saves the text; every end closes the editor. Null: the key goes on typing. */
export function inlineEditEnd(kind: InlineKind, how: InlineEnd, text: string): { save: boolean } | null {
  const filled = text.trim() !== "";
  if (kind === "task") {
    // Enter saves even an emptied task: that is how a task's text is cleared.
    if (how === "enter" || how === "mod-enter") return { save: true };
    return { save: filled };
  }
  if (how === "enter") return null;
  return { save: filled };
}

export function inlineEndOf(event: { key: string; shiftKey: boolean; ctrlKey: boolean; metaKey: boolean; isComposing?: boolean }): InlineEnd | null {
  if (event.isComposing) return null;
  if (event.key === "Escape") return "escape";
  if (event.key !== "Enter" || event.shiftKey) return null;
  return event.ctrlKey || event.metaKey ? "mod-enter" : "enter";
}
