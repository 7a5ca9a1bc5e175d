// Dropping documents into an ordered list at an index.

/** The list before the index without the dropped paths, the dropped paths once each, then the rest. */
export function insertDropped(list: readonly string[], dropped: readonly string[], index: unknown): string[] {
  const moving = [...new Set(dropped)];
  const set = new Set(moving);
  const at = typeof index === "number" && Number.isFinite(index) ? Math.max(0, Math.min(Math.trunc(index), list.length)) : list.length;
  const before = list.slice(0, at).filter((path) => !set.has(path));
  const after = list.slice(at).filter((path) => !set.has(path));
  return [...before, ...moving, ...after];
}

/** The drop line: before the first row whose middle lies below the pointer, else the end. */
export function dropIndex(rowMiddles: readonly number[], pointerY: number): number {
  const index = rowMiddles.findIndex((middle) => middle > pointerY);
  return index < 0 ? rowMiddles.length : index;
}

/** Which half of a row the pointer is over: above its middle is "before", else "after". */
export function rowSide(row: { top: number; height: number }, pointerY: number): "before" | "after" {
  return pointerY < row.top + row.height / 2 ? "before" : "after";
}

/** A drop index among the shown rows as a place in the whole list (rows may be hidden). */
export function indexInFullList(shown: readonly string[], full: readonly string[], index: number): number {
  const before = shown[index];
  const at = before === undefined ? -1 : full.indexOf(before);
  return at < 0 ? full.length : at;
}
