// The board operations over the saved board list: choosing the board,
// optional boards made, renamed, duplicated and archived, and card changes,
// each recorded so that it can be taken back.
import { newUndoId, type AppHistory } from "../history";
import type { BoardCard, BoardColumn, BoardRecord, ProjectRecord } from "../../model/appState/types";
import { importLegacyBoards, type ConsolidationRequest } from "./legacyImport";
import { boardFolderFilter, changeFolderFilter, type BoardFolderFilter, type FolderFilterChange } from "./folderFilter";
import { boardProjectId, columnCards, defaultColumns, fittingBoardId, moveCard, removeCard, resolveActiveSelection, withColumnCards } from "../../model/planner";

type Settings = Record<string, unknown>;

export interface BoardDeps {
  settings(): Settings;
  updateSettings(patch: Settings): void;
  history: Pick<AppHistory, "record">;
  showErrorToast(text: string): void;
  now(): number;
  uuid(): string;
  /** The Projects the board works on (the current sidebar tab's, or all selected ones); the selected Projects by default. */
  scopeProjectIds?(): string[];
}

export type SortDirection = "oldest" | "newest";

export const BOARD_TEXTS = {
  chooseProject: "Choose one Project before creating an optional Board.",
  enterName: "Enter a board name.",
  nameTaken: "That Project already has a Board with this name.",
} as const;

const list = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);
const sameName = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

export class BoardOperations {
  constructor(private readonly deps: BoardDeps) {}

  boards(): BoardRecord[] {
    return list<BoardRecord>(this.deps.settings().boards);
  }

  projects(): ProjectRecord[] {
    return list<ProjectRecord>(this.deps.settings().projects);
  }

  activeProjectIds(): string[] {
    return list<string>(this.deps.settings().activeProjectIds);
  }

  /** The Projects the board works on. */
  scopeProjectIds(): string[] {
    const existing = new Set(this.projects().map((p) => p.id));
    return (this.deps.scopeProjectIds?.() ?? this.activeProjectIds()).filter((id) => existing.has(id));
  }

  /** The board shown: the active one when it is there and not archived, else the default board of the scope. */
  activeBoard(): BoardRecord | null {
    const boards = this.boards();
    const stored = this.deps.settings().activeBoardId;
    const active = boards.find((b) => b.id === stored && b.archivedAt === undefined);
    if (active) return active;
    const fitting = fittingBoardId(this.projects(), boards, this.scopeProjectIds());
    return boards.find((b) => b.id === fitting) ?? boards[0] ?? null;
  }

  /** Makes a board current together with the Projects it belongs to. */
  selectBoard(boardId: string): void {
    const board = this.boards().find((b) => b.id === boardId);
    if (!board || board.archivedAt !== undefined) return;
    this.deps.updateSettings({ ...resolveActiveSelection(this.projects(), this.boards(), this.activeProjectIds(), boardId) });
  }

  /** The default board of the scope becomes current (the Board button's first click); the selection stays. */
  selectFittingBoard(): void {
    this.deps.updateSettings({ activeBoardId: fittingBoardId(this.projects(), this.boards(), this.scopeProjectIds()) });
  }

  /** Columns added, renamed, moved or deleted, and file cards removed. */
  changeBoards(change: (boards: BoardRecord[]) => BoardRecord[]): void {
    const before = this.boards();
    const next = change(before);
    if (next !== before) this.deps.updateSettings({ boards: next });
  }

  #changeBoard(boardId: string, change: (board: BoardRecord) => BoardRecord, toast: string): boolean {
    const before = this.boards();
    const board = before.find((b) => b.id === boardId);
    if (!board) return false;
    const next = change(board);
    if (next === board) return false;
    this.deps.updateSettings({ boards: before.map((b) => (b === board ? next : b)) });
    this.deps.history.record({ type: "boardMove", undoId: newUndoId("board", this.deps.now()), previousBoards: before }, toast);
    return true;
  }

  moveCard(boardId: string, card: BoardCard, sourceColumnId: string | undefined, targetColumnId: string, index: number): boolean {
    return this.#changeBoard(boardId, (board) => moveCard(board, { card, sourceColumnId, targetColumnId, index }), "Moved board card");
  }

  /** A card for a document new to the board, at the end of the column. */
  addFileCard(boardId: string, columnId: string, filePath: string): void {
    const column = this.boards().find((b) => b.id === boardId)?.columns.find((c) => c.id === columnId);
    if (column) this.placeFileCard(boardId, columnId, filePath, columnCards(column).length, false);
  }

  /** A side-panel task's card on a column, at an index or the column's end, recorded for Undo. */
  addTaskCard(boardId: string, columnId: string, taskId: string, filePath: string, index?: number): boolean {
    const column = this.boards().find((b) => b.id === boardId)?.columns.find((c) => c.id === columnId);
    if (!column) return false;
    const card: BoardCard = { kind: "task", taskId, filePath };
    return this.#changeBoard(boardId, (board) => moveCard(board, { card, targetColumnId: columnId, index: index ?? columnCards(column).length }), "Added task to Board");
  }

  /** A document's card put on a column at an index; recorded for Undo when asked. */
  placeFileCard(boardId: string, columnId: string, filePath: string, index: number, record: boolean): boolean {
    const place = (board: BoardRecord) => moveCard(board, { card: { kind: "file", filePath }, targetColumnId: columnId, index });
    if (record) return this.#changeBoard(boardId, place, "Moved board file");
    const before = this.boards();
    const next = before.map((board) => (board.id === boardId ? place(board) : board));
    if (next.every((board, i) => board === before[i])) return false;
    this.deps.updateSettings({ boards: next });
    return true;
  }

  removeTaskCard(boardId: string, columnId: string, taskId: string, filePath: string): boolean {
    return this.#changeBoard(boardId, (board) => removeCard(board, columnId, { kind: "task", taskId, filePath }), "Removed task from Board");
  }

  /** Orders a column by completion time; cards without one go last, ties keep their places. */
  sortColumn(boardId: string, columnId: string, direction: SortDirection, completedAt: (card: BoardCard) => string | undefined): void {
    const changed = this.#changeBoard(
      boardId,
      (board) => {
        const columns = board.columns.map((column) => (column.id === columnId ? sortedColumn(column, direction, completedAt) : column));
        return columns.every((column, i) => column === board.columns[i]) ? board : { ...board, columns };
      },
      direction === "oldest" ? "Sorted oldest first" : "Sorted newest first",
    );
    if (!changed) this.deps.showErrorToast(`This column is already ${direction} first.`);
  }

  #nameError(projectId: string, name: string, exceptId?: string): string | null {
    if (name.trim() === "") return BOARD_TEXTS.enterName;
    const taken = this.boards().some((b) => b.id !== exceptId && b.projectId === projectId && b.groupId === undefined && b.archivedAt === undefined && sameName(b.name, name));
    return taken ? BOARD_TEXTS.nameTaken : null;
  }

  /** The Project a new optional board would belong to: exactly one must be selected. */
  creationProject(): ProjectRecord | null {
    const ids = this.activeProjectIds();
    return ids.length === 1 ? (this.projects().find((p) => p.id === ids[0]) ?? null) : null;
  }

  /** Creates an optional board of the selected Project and makes it current; the refusal text otherwise. */
  createOptionalBoard(name: string): { boardId: string } | { error: string } {
    const project = this.creationProject();
    if (!project) return { error: BOARD_TEXTS.chooseProject };
    const error = this.#nameError(project.id, name);
    if (error) return { error };
    const id = `board-${this.deps.uuid()}`;
    const board: BoardRecord = {
      id, projectId: project.id, name: name.trim(), role: "optional", createdAt: new Date(this.deps.now()).toISOString(), columns: defaultColumns(id),
    };
    this.deps.updateSettings({ boards: [...this.boards(), board], activeBoardId: id, activeProjectIds: [project.id] });
    return { boardId: id };
  }

  /** Only optional boards are renamed; false when the name is blank or taken in their Project. */
  renameBoard(boardId: string, name: string): boolean {
    const board = this.boards().find((b) => b.id === boardId);
    if (!board || board.role !== "optional" || board.projectId === undefined) return false;
    if (this.#nameError(board.projectId, name, board.id)) return false;
    if (board.name !== name.trim()) this.deps.updateSettings({ boards: this.boards().map((b) => (b === board ? { ...b, name: name.trim() } : b)) });
    return true;
  }

  /** A copy of a Project's default or optional board, with its cards, named "… copy", "… copy 2" and so on. */
  duplicateBoard(boardId: string): string | null {
    const boards = this.boards();
    const board = boards.find((b) => b.id === boardId);
    const projectId = board && boardProjectId(board, this.projects());
    if (!board || projectId === undefined) return null;
    const names = boards.filter((b) => b.projectId === projectId && b.groupId === undefined && b.archivedAt === undefined).map((b) => b.name.toLowerCase());
    let name = `${board.name} copy`;
    for (let n = 2; names.includes(name.toLowerCase()); n += 1) name = `${board.name} copy ${n}`;
    const id = `board-${this.deps.uuid()}`;
    const columns = board.columns.map((column) => ({ ...column, filePaths: [...column.filePaths], taskRefs: column.taskRefs.map((r) => ({ ...r })), cardOrder: column.cardOrder.map((c) => ({ ...c })) }));
    const { archivedAt: _archived, ...rest } = board;
    const copy: BoardRecord = { ...rest, id, name, role: "optional", projectId, createdAt: new Date(this.deps.now()).toISOString(), columns };
    this.deps.updateSettings({ boards: [...boards, copy], activeBoardId: id, activeProjectIds: [projectId] });
    return id;
  }

  /** The Folder filter of the board shown, when it is a Project board. */
  folderFilter(): BoardFolderFilter | null {
    return boardFolderFilter(this.deps.settings(), this.activeBoard());
  }

  changeFolderFilter(change: FolderFilterChange): void {
    const filter = this.folderFilter();
    if (!filter) return;
    const before = this.deps.settings().boardHiddenFolders;
    const next = changeFolderFilter(this.deps.settings(), filter, change);
    if (next !== before) this.deps.updateSettings({ boardHiddenFolders: next });
  }

  /** Folds legacy Folder boards into their Project's default board; false when refused. */
  importLegacyBoards(request: ConsolidationRequest): boolean {
    return importLegacyBoards(this.deps, request);
  }

  /** An optional board leaves the navigator (kept for recovery); its Project becomes the selection. */
  archiveBoard(boardId: string): void {
    const board = this.boards().find((b) => b.id === boardId);
    if (!board || board.role !== "optional" || board.projectId === undefined) return;
    const boards = this.boards().map((b) => (b === board ? { ...b, archivedAt: new Date(this.deps.now()).toISOString() } : b));
    this.deps.updateSettings({ boards, ...resolveActiveSelection(this.projects(), boards, [board.projectId], undefined) });
  }
}

function sortedColumn(column: BoardColumn, direction: SortDirection, completedAt: (card: BoardCard) => string | undefined): BoardColumn {
  const cards = columnCards(column).map((card, position) => ({ card, position, at: completedAt(card) }));
  cards.sort((a, b) => {
    if (a.at === undefined || b.at === undefined) return a.at === b.at ? a.position - b.position : a.at === undefined ? 1 : -1;
    if (a.at === b.at) return a.position - b.position;
    return (a.at < b.at ? -1 : 1) * (direction === "oldest" ? 1 : -1);
  });
  return withColumnCards(column, cards.map((entry) => entry.card));
}
