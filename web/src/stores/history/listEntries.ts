// Undo of a list or map change: only while the list still holds what the
// change left there; any later change of the user's own wins.
import { canonicalJson } from "../../model/documents";

export function undoListChange<T>(entry: { snapshot: unknown; next: unknown }, current: T, restore: (snapshot: T) => void): boolean {
  if (canonicalJson(current) !== canonicalJson(entry.next)) return false;
  restore(entry.snapshot as T);
  return true;
}
