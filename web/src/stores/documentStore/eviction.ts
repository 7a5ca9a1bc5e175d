// Which clean documents the cache may drop: the least recently used first,
// until both the count and the text size fit.

export const DEFAULT_MAX_CACHED_DOCUMENTS = 64;
export const DEFAULT_MAX_CACHED_BYTES = 8 * 1024 * 1024;

export interface EvictionCandidate {
  id: string;
  lastUse: number;
  bodyLength: number;
}

export function selectEvictions(candidates: readonly EvictionCandidate[], maxDocuments: number, maxBytes: number): string[] {
  const ordered = [...candidates].sort((a, b) => a.lastUse - b.lastUse);
  // Bodies are UTF-16 in memory: two bytes per character.
  let bytes = ordered.reduce((sum, candidate) => sum + candidate.bodyLength * 2, 0);
  let count = ordered.length;
  const evicted: string[] = [];
  for (const candidate of ordered) {
    if (count <= maxDocuments && bytes <= maxBytes) break;
    evicted.push(candidate.id);
    count -= 1;
    bytes -= candidate.bodyLength * 2;
  }
  return evicted;
}
