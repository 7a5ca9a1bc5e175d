// Keeping the sidebar's saved path lists right when a document moves.
import { remapUnder } from "../../platform/paths";

/** Every entry at or under `from` now sits under `to`; an entry named twice stays once. */
export function remapList(list: readonly string[], from: string, to: string): string[] {
  return [...new Set(list.map((path) => remapUnder(path, from, to)))];
}

export function remapByScope(byScope: Readonly<Record<string, readonly string[]>>, from: string, to: string): Record<string, string[]> {
  return Object.fromEntries(Object.entries(byScope).map(([scope, list]) => [scope, remapList(list, from, to)]));
}
