// What moving a document into a Folder or a Project changes in the saved
// state (its place in the Folders' lists and the source Folder's board), and
// the name offered when the destination already holds one of that name.
import { isSameOrUnder, parentPath } from "../../platform/paths";
import type { BoardRecord } from "../../model/appState/types";
import { columnCards, moveCard } from "../../model/planner";
import { insertDropped } from "../../model/sidebarLists/dropOrder";

type Rec = Record<string, unknown>;
const isRec = (value: unknown): value is Rec => typeof value === "object" && value !== null && !Array.isArray(value);
const list = (value: unknown): Rec[] => (Array.isArray(value) ? value.filter(isRec) : []);
const strings = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : []);

/** The document leaves the board linked to a Folder it leaves. */
function withoutCard(board: Rec, path: string): Rec {
  const columns = list(board.columns).map((column) => ({
    ...column,
    filePaths: strings(column.filePaths).filter((p) => p !== path),
    cardOrder: list(column.cardOrder).filter((card) => card.filePath !== path || card.kind !== "file"),
  }));
  return { ...board, columns };
}

/** Every Folder but `keep` without the document, and the boards linked to those it left without its card. */
function leaveFolders(record: Rec, path: string, keep: string | null): Rec {
  const left = new Set<string>();
  const fileGroups = list(record.fileGroups).map((folder) => {
    if (folder.id === keep || !strings(folder.filePaths).includes(path)) return folder;
    left.add(String(folder.id));
    return { ...folder, filePaths: strings(folder.filePaths).filter((p) => p !== path) };
  });
  const boards = list(record.boards).map((board) => (typeof board.groupId === "string" && left.has(board.groupId) ? withoutCard(board, path) : board));
  return { ...record, fileGroups, boards };
}

/** The record with the moved document (already at `path`) placed in the Folder at `index` (its end by default). */
export function placeInFolder(record: Rec, path: string, folderId: string, index?: number): Rec {
  const folders = list(record.fileGroups);
  const target = folders.find((f) => f.id === folderId);
  if (!target) throw new Error(`Folder ${folderId} does not exist.`);
  if (typeof target.folderPath !== "string" || parentPath(path) !== target.folderPath) throw new Error("The moved file destination must be inside its target Folder.");
  const holders = folders.filter((f) => strings(f.filePaths).includes(path));
  if (holders.length > 0 && holders.every((f) => f.id === folderId)) throw new Error("A Folder move requires two different Folders.");
  const before = strings(target.filePaths);
  const at = index === undefined ? before.length : Math.max(0, index - before.slice(0, index).filter((p) => p === path).length);
  const files = before.filter((p) => p !== path);
  files.splice(Math.min(at, files.length), 0, path);
  const moved = leaveFolders(record, path, folderId);
  return {
    ...moved,
    fileGroups: list(moved.fileGroups).map((f) => (f.id === folderId ? { ...f, filePaths: files } : f)),
    expandedGroups: [...new Set([...strings(record.expandedGroups), folderId])],
  };
}

/** A card a board drop places for the moved document, in the same state change. */
export interface CardPlacement {
  boardId: string;
  columnId: string;
  index: number;
}

/** Where the document's card stands on the Folder's board, so that an undone move can put it back. */
export function cardPlacementOf(record: Rec, folderId: string, path: string): CardPlacement | undefined {
  for (const board of list(record.boards) as unknown as BoardRecord[]) {
    if (board.groupId !== folderId || board.archivedAt !== undefined) continue;
    for (const column of board.columns ?? []) {
      const index = columnCards(column).findIndex((card) => card.kind === "file" && card.filePath === path);
      if (index >= 0) return { boardId: board.id, columnId: column.id, index };
    }
  }
  return undefined;
}

/** The record with the document's card on the board's column at the index. */
export function placeCard(record: Rec, path: string, card: CardPlacement | undefined): Rec {
  if (!card) return record;
  const boards = list(record.boards) as unknown as BoardRecord[];
  const next = boards.map((board) =>
    board.id === card.boardId ? moveCard(board, { card: { kind: "file", filePath: path }, targetColumnId: card.columnId, index: card.index }) : board,
  );
  return next.every((board, i) => board === boards[i]) ? record : { ...record, boards: next };
}

/**
 * The record with the documents listed in the Folder at `index` (its end by
 * default) and gone from every other Folder and its board; nothing moves on
 * disk. Used for documents kept by link and for reordering one Folder.
 */
export function relistInFolder(record: Rec, paths: readonly string[], folderId: string, index?: number): Rec {
  const target = list(record.fileGroups).find((f) => f.id === folderId);
  if (!target) throw new Error(`Folder ${folderId} does not exist.`);
  const files = insertDropped(strings(target.filePaths), paths, index);
  const moved = [...new Set(paths)].reduce((next, path) => leaveFolders(next, path, folderId), record);
  return {
    ...moved,
    fileGroups: list(moved.fileGroups).map((f) => (f.id === folderId ? { ...f, filePaths: files } : f)),
    expandedGroups: [...new Set([...strings(record.expandedGroups), folderId])],
  };
}

/** The record with the moved document at the top level of the Project, in no Folder. */
export function placeInProject(record: Rec, path: string, projectFolder: string): Rec {
  if (parentPath(path) !== projectFolder) throw new Error("The moved file must land at the top level of its Project.");
  return leaveFolders(record, path, null);
}

/** The Folder whose list holds the document, if any. */
export function folderHolding(record: Rec, path: string): { id: string; index: number } | null {
  for (const folder of list(record.fileGroups)) {
    const index = strings(folder.filePaths).indexOf(path);
    if (index >= 0) return { id: String(folder.id), index };
  }
  return null;
}

/** The name of a board linked to the Folder that shows the document as a card, if any. */
export function boardShowing(record: Rec, folderId: string, path: string): string | null {
  for (const board of list(record.boards)) {
    if (board.groupId !== folderId || board.archivedAt !== undefined) continue;
    if (list(board.columns).some((c) => strings(c.filePaths).includes(path) || list(c.cardOrder).some((card) => card.filePath === path))) return String(board.name);
  }
  return null;
}

const splitName = (name: string) => {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? { stem: name.slice(0, dot), extension: name.slice(dot) } : { stem: name, extension: "" };
};

/** "Plan 2.md" for "Plan.md": the first free number from 2 to 99, else the current milliseconds. */
export async function proposeFreeName(name: string, taken: (candidate: string) => Promise<boolean>, now: () => Date): Promise<string> {
  const { stem: raw, extension } = splitName(name);
  const stem = raw.replace(/ \d+$/, "") || raw;
  for (let n = 2; n <= 99; n += 1) {
    const candidate = `${stem} ${n}${extension}`;
    if (!(await taken(candidate))) return candidate;
  }
  return `${stem} ${now().getTime()}${extension}`;
}

/** The text that refuses a chosen name, or null when it may be used. */
export async function checkNewName(name: string, original: string, taken: (candidate: string) => Promise<boolean>): Promise<string | null> {
  const trimmed = name.trim();
  if (trimmed === "") return "Enter a file name.";
  if (trimmed.includes("/")) return "File names can't contain “/”.";
  if (trimmed.startsWith(".")) return "File names can't start with a dot.";
  const { extension } = splitName(original);
  if (extension !== "" && !trimmed.toLowerCase().endsWith(extension.toLowerCase())) return `Keep the ${extension} extension.`;
  if (await taken(trimmed)) return `“${trimmed}” is also taken. Try another name.`;
  return null;
}

/** Whether the path is a Markdown document inside the library. */
export const isLibraryMarkdown = (path: string, library: string | null): boolean =>
  library !== null && /\.(md|markdown)$/i.test(path) && path !== library && isSameOrUnder(path, library);
