export type CompactedHistory<T> = { entries: T[]; index: number };

/**
 * Drops entries mapped to none, collapses runs of equal entries, and keeps the
 * index on the last kept entry at or before it.
 */
export function compactHistory<T>(entries: readonly (T | null | undefined)[], index: number): CompactedHistory<T> {
  const kept: T[] = [];
  let newIndex = -1;
  entries.forEach((entry, at) => {
    if (entry !== null && entry !== undefined && (kept.length === 0 || kept[kept.length - 1] !== entry)) kept.push(entry);
    if (at <= index) newIndex = kept.length - 1;
  });
  if (kept.length === 0) return { entries: kept, index: -1 };
  return { entries: kept, index: Math.max(0, newIndex) };
}
