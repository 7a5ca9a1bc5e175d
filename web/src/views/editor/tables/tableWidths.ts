// Column widths of a document's tables, kept beside the Markdown (a pipe table
// has no place for them): what is saved, how saved widths find their table
// again, and the percentage layout they give.
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import type { Transaction } from "@tiptap/pm/state";
import { TableMap } from "@tiptap/pm/tables";

export const MIN_SAVED_WIDTH = 16;
export const MAX_SAVED_WIDTH = 5000;
/** Tables at this index and later are not saved. */
export const MAX_SAVED_TABLES = 100;
export const MAX_SAVED_COLUMNS = 64;
/** The share a column without a width gets in the percentage layout. */
export const UNSET_COLUMN_WIDTH = 120;
export const MIN_COLUMN_PX = 48;

export type TableWidthEntry = { index: number; header: string; widths: (number | null)[] };

/** A width rounded to whole pixels, or null when it is none or out of range. */
export function validWidth(value: unknown): number | null {
  if (typeof value !== "number" || !Number.isFinite(value)) return null;
  const rounded = Math.round(value);
  return rounded >= MIN_SAVED_WIDTH && rounded <= MAX_SAVED_WIDTH ? rounded : null;
}

/** 32-bit FNV-1a over UTF-16 code units. */
export function fnv1a32(text: string): number {
  let hash = 2166136261;
  for (let i = 0; i < text.length; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash >>> 0;
}

/** The first row's cell count and the hash of its trimmed texts, e.g. "2:1a2b3c4d". */
export function tableFingerprint(table: ProseMirrorNode): string {
  const first = table.firstChild;
  let text = "";
  first?.forEach((cell) => (text += cell.textContent.trim()));
  return `${first?.childCount ?? 0}:${fnv1a32(text).toString(16).padStart(8, "0")}`;
}

/** One width or null per column, read from the first row's cells. */
export function tableColumnWidths(table: ProseMirrorNode): (number | null)[] {
  const columns = TableMap.get(table).width;
  const widths: (number | null)[] = [];
  table.firstChild?.forEach((cell) => {
    const span = cell.attrs.colspan ?? 1;
    for (let i = 0; i < span; i++) widths.push(validWidth(cell.attrs.colwidth?.[i]));
  });
  while (widths.length < columns) widths.push(null);
  return widths.slice(0, columns);
}

function tablesOf(doc: ProseMirrorNode): { node: ProseMirrorNode; pos: number }[] {
  const tables: { node: ProseMirrorNode; pos: number }[] = [];
  doc.descendants((node, pos) => {
    // No table sits in a paragraph or heading: their text is not walked.
    if (node.isTextblock) return false;
    if (node.type.name !== "table") return true;
    tables.push({ node, pos });
    return false;
  });
  return tables;
}

/** The widths worth saving: early enough, narrow enough, with at least one width set. */
export function collectTableWidths(doc: ProseMirrorNode): TableWidthEntry[] {
  const entries: TableWidthEntry[] = [];
  tablesOf(doc).forEach(({ node }, index) => {
    if (index >= MAX_SAVED_TABLES) return;
    const widths = tableColumnWidths(node);
    if (widths.length > MAX_SAVED_COLUMNS || widths.every((width) => width === null)) return;
    entries.push({ index, header: tableFingerprint(node), widths });
  });
  return entries;
}

/** Saved entries as given by the host; anything malformed is left out. */
export function readSavedWidths(saved: unknown): TableWidthEntry[] {
  if (!Array.isArray(saved)) return [];
  return saved.flatMap((entry) => {
    if (!entry || typeof entry !== "object") return [];
    const { index, header, widths } = entry as Record<string, unknown>;
    if (!Number.isInteger(index) || typeof header !== "string" || !Array.isArray(widths)) return [];
    return [{ index: index as number, header, widths: widths.map(validWidth) }];
  });
}

/** Which saved entry each table takes: its fingerprint first, then its place. */
export function matchSavedWidths(tables: { header: string; columns: number }[], saved: TableWidthEntry[]): (TableWidthEntry | null)[] {
  const used = new Set<TableWidthEntry>();
  const fits = (entry: TableWidthEntry, columns: number) => !used.has(entry) && entry.widths.length === columns;
  const matched: (TableWidthEntry | null)[] = tables.map(({ header, columns }, index) => {
    const candidates = saved.filter((entry) => entry.header === header && fits(entry, columns));
    const entry = candidates.find((candidate) => candidate.index === index) ?? candidates[0] ?? null;
    if (entry) used.add(entry);
    return entry;
  });
  return matched.map((entry, index) => {
    if (entry) return entry;
    const byPlace = saved.find((candidate) => candidate.index === index && fits(candidate, tables[index]!.columns)) ?? null;
    if (byPlace) used.add(byPlace);
    return byPlace;
  });
}

/** A cell's widths from its slice: all valid, the missing ones as 0, or none at all. */
function cellWidths(slice: (number | null)[]): number[] | null {
  if (slice.every((width) => width === null)) return null;
  return slice.map((width) => width ?? 0);
}

/** Sets every cell of the table at `pos` from per-column widths; returns whether anything changed. */
export function setTableWidths(tr: Transaction, pos: number, widths: (number | null)[]): boolean {
  const table = tr.doc.nodeAt(pos);
  if (!table || table.type.name !== "table") return false;
  const map = TableMap.get(table);
  let changed = false;
  const start = pos + 1;
  const seen = new Set<number>();
  for (const cellPos of map.map) {
    if (seen.has(cellPos)) continue;
    seen.add(cellPos);
    const cell = table.nodeAt(cellPos)!;
    const column = map.colCount(cellPos);
    const next = cellWidths(widths.slice(column, column + (cell.attrs.colspan ?? 1)));
    if (JSON.stringify(next) === JSON.stringify(cell.attrs.colwidth ?? null)) continue;
    tr.setNodeMarkup(start + cellPos, undefined, { ...cell.attrs, colwidth: next });
    changed = true;
  }
  return changed;
}

/** Applies saved widths to the document's tables; null when nothing changes. */
export function restoreTableWidths(tr: Transaction, saved: unknown): Transaction | null {
  const entries = readSavedWidths(saved);
  const tables = tablesOf(tr.doc);
  const matched = matchSavedWidths(
    tables.map(({ node }) => ({ header: tableFingerprint(node), columns: TableMap.get(node).width })),
    entries,
  );
  let changed = false;
  matched.forEach((entry, index) => {
    if (entry) changed = setTableWidths(tr, tables[index]!.pos, entry.widths) || changed;
  });
  return changed ? tr : null;
}

/** Percentage widths with four decimals, or null when no column has a width. */
export function columnPercentages(widths: readonly (number | null)[]): string[] | null {
  if (widths.every((width) => width === null)) return null;
  const shares = widths.map((width) => width ?? UNSET_COLUMN_WIDTH);
  const total = shares.reduce((sum, share) => sum + share, 0);
  return shares.map((share) => `${((share / total) * 100).toFixed(4)}%`);
}
