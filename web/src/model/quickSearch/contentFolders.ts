// The folders the contents search reads: each library file's folder once, no folder inside another.
import { isSameOrUnder, parentPath } from "../../platform/paths";

export const FOLDERS_PER_BATCH = 32;

export function contentSearchFolders(files: readonly string[]): string[] {
  const parents = [...new Set(files.map(parentPath).filter((folder) => folder !== ""))].sort((a, b) => a.length - b.length || (a < b ? -1 : a > b ? 1 : 0));
  const kept: string[] = [];
  for (const folder of parents) if (!kept.some((base) => isSameOrUnder(folder, base))) kept.push(folder);
  return kept;
}

export function inBatches<T>(items: readonly T[], size = FOLDERS_PER_BATCH): T[][] {
  const batches: T[][] = [];
  for (let i = 0; i < items.length; i += size) batches.push(items.slice(i, i + size));
  return batches;
}
