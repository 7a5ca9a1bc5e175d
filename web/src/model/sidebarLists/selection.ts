// Click selection in a list of documents: Command or Control toggles,
// Shift selects a range from the anchor, a plain click selects and opens.
export interface ListSelection {
  selected: ReadonlySet<string>;
  anchor: string | null;
}

export interface ClickModifiers {
  toggle: boolean;
  range: boolean;
}

export interface ClickOutcome extends ListSelection {
  open: boolean;
}

export function clickSelection(visible: readonly string[], path: string, current: ListSelection, modifiers: ClickModifiers): ClickOutcome {
  if (modifiers.toggle) {
    const selected = new Set(current.selected);
    if (selected.has(path)) selected.delete(path);
    else selected.add(path);
    return { selected, anchor: path, open: false };
  }
  const from = current.anchor === null ? -1 : visible.indexOf(current.anchor);
  const to = visible.indexOf(path);
  if (modifiers.range && from >= 0 && to >= 0) {
    const [low, high] = from <= to ? [from, to] : [to, from];
    return { selected: new Set(visible.slice(low, high + 1)), anchor: current.anchor, open: false };
  }
  return { selected: new Set([path]), anchor: path, open: true };
}
