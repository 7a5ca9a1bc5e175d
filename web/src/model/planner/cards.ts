// Cards of a board column: files and task references in one user-set order.
import type { BoardCard, BoardColumn, BoardRecord } from "../appState/types";

export function cardKey(card: BoardCard): string {
  return card.kind === "file" ? JSON.stringify(["file", card.filePath]) : JSON.stringify(["task", card.filePath, card.taskId]);
}

export function sameCard(a: BoardCard, b: BoardCard): boolean {
  return cardKey(a) === cardKey(b);
}

/** The column's cards: the stored order first, then cards it does not mention, files before tasks. */
export function columnCards(column: BoardColumn): BoardCard[] {
  const present = new Map<string, BoardCard>();
  for (const filePath of column.filePaths) present.set(cardKey({ kind: "file", filePath }), { kind: "file", filePath });
  for (const ref of column.taskRefs) {
    const card: BoardCard = { kind: "task", taskId: ref.taskId, filePath: ref.filePath };
    if (!present.has(cardKey(card))) present.set(cardKey(card), card);
  }
  const ordered: BoardCard[] = [];
  for (const card of column.cardOrder) {
    const key = cardKey(card);
    const found = present.get(key);
    if (found) {
      ordered.push(found);
      present.delete(key);
    }
  }
  return [...ordered, ...present.values()];
}

/**
 * Stores `cards` as the column's contents; the same column when the cards it
 * shows are already these, in this order, even if its stored lists are laid
 * out differently (an order never written, or entries for cards since gone).
 */
export function withColumnCards(column: BoardColumn, cards: readonly BoardCard[]): BoardColumn {
  const shown = columnCards(column);
  if (shown.length === cards.length && shown.every((card, i) => sameCard(card, cards[i]!))) return column;
  const filePaths = cards.flatMap((c) => (c.kind === "file" ? [c.filePath] : []));
  const taskRefs = cards.flatMap((c) => (c.kind === "task" ? [{ taskId: c.taskId, filePath: c.filePath }] : []));
  const cardOrder = cards.map((c) => (c.kind === "file" ? { kind: "file" as const, filePath: c.filePath } : { kind: "task" as const, taskId: c.taskId, filePath: c.filePath }));
  return { ...column, filePaths, taskRefs, cardOrder };
}

function withColumns(board: BoardRecord, columns: BoardColumn[]): BoardRecord {
  return columns.every((c, i) => c === board.columns[i]) ? board : { ...board, columns };
}

export interface CardMove {
  card: BoardCard;
  /** Absent when the card comes from outside the board (adding a file). */
  sourceColumnId?: string;
  targetColumnId: string;
  index: number;
}

/** Moves a card to `index` of the target as the user sees the column before the move. */
export function moveCard(board: BoardRecord, move: CardMove): BoardRecord {
  if (move.sourceColumnId !== undefined) {
    const source = board.columns.find((c) => c.id === move.sourceColumnId);
    if (!source || !columnCards(source).some((c) => sameCard(c, move.card))) return board;
  }
  const target = board.columns.find((c) => c.id === move.targetColumnId);
  if (!target) return board;
  const targetCards = columnCards(target);
  const index = Math.max(0, Math.min(Math.trunc(move.index) || 0, targetCards.length));
  const copiesBefore = targetCards.slice(0, index).filter((c) => sameCard(c, move.card)).length;
  const columns = board.columns.map((column) => {
    const cards = columnCards(column).filter((c) => !sameCard(c, move.card));
    if (column.id === move.targetColumnId) cards.splice(index - copiesBefore, 0, move.card);
    return withColumnCards(column, cards);
  });
  return withColumns(board, columns);
}

export function removeCard(board: BoardRecord, columnId: string, card: BoardCard): BoardRecord {
  return withColumns(
    board,
    board.columns.map((column) => (column.id === columnId ? withColumnCards(column, columnCards(column).filter((c) => !sameCard(c, card))) : column)),
  );
}

/** Drops task cards whose task no longer exists; file cards stay. */
export function dropMissingTaskCards(board: BoardRecord, taskExists: (taskId: string, filePath: string) => boolean): BoardRecord {
  return withColumns(
    board,
    board.columns.map((column) => withColumnCards(column, columnCards(column).filter((c) => c.kind === "file" || taskExists(c.taskId, c.filePath)))),
  );
}

/**
 * A task that moved to another document: its cards name that document where
 * the board shows it (`keeps`) and leave the boards that do not; the same
 * list when no board has such a card.
 */
export function followTaskCards(boards: BoardRecord[], taskId: string, fromPath: string, toPath: string, keeps: (board: BoardRecord) => boolean): BoardRecord[] {
  const moved = (card: BoardCard) => card.kind === "task" && card.taskId === taskId && card.filePath === fromPath;
  const next = boards.map((board) => {
    const keep = board.columns.some((column) => columnCards(column).some(moved)) && keeps(board);
    return withColumns(
      board,
      board.columns.map((column) => {
        const cards = columnCards(column);
        if (!cards.some(moved)) return column;
        return withColumnCards(column, keep ? cards.map((card) => (moved(card) ? { ...card, filePath: toPath } : card)) : cards.filter((card) => !moved(card)));
      }),
    );
  });
  return next.every((board, i) => board === boards[i]) ? boards : next;
}

/** Boards of Folders that are not archived and hold no card get `archivedAt`; the same list when there are none. */
export function archiveEmptyFolderBoards(boards: BoardRecord[], at: string): BoardRecord[] {
  const empty = (board: BoardRecord) =>
    board.groupId !== undefined && board.archivedAt === undefined && board.columns.every((column) => column.filePaths.length === 0 && column.taskRefs.length === 0);
  return boards.some(empty) ? boards.map((board) => (empty(board) ? { ...board, archivedAt: at } : board)) : boards;
}
