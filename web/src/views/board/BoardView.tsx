// One board as columns of cards: cards dragged within and between columns,
// columns arranged through their menus, and the board's settings. Every
// lasting change goes out through the host's handlers.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import type { BoardColumn, BoardRecord } from "../../model/appState/types";
import { columnCards, moveCard, removeCard } from "../../model/planner";
import { dropTargetAt, slotAt, startPointerDrag } from "../../ui";
import { BoardColumnView } from "./BoardColumnView";
import { BoardSettings } from "./BoardSettings";
import { cardColor, cardDropIndex, COLUMN_ID_PREFIX, shownCards, type ShownCard } from "./boardCards";
import type { BoardViewProps } from "./boardTypes";
import "./board.css";

export const CARD_DRAG_THRESHOLD_PX = 6;

interface DropPlace {
  columnId: string;
  slot: number;
}

const mapBoard = (boardId: string, change: (board: BoardRecord) => BoardRecord) => (boards: BoardRecord[]) => {
  let changed = false;
  const next = boards.map((b) => {
    if (b.id !== boardId) return b;
    const updated = change(b);
    changed ||= updated !== b;
    return updated;
  });
  return changed ? next : boards;
};

const withColumns = (board: BoardRecord, columns: BoardColumn[]) => ({ ...board, columns });

export function BoardView(props: BoardViewProps) {
  const board = props.boards.find((b) => b.id === props.activeBoardId) ?? props.boards[0] ?? null;
  const [dropPlace, setDropPlace] = useState<DropPlace | null>(null);
  const [adding, setAdding] = useState<string | null>(null);
  const stopDrag = useRef<(() => void) | null>(null);
  useEffect(() => () => stopDrag.current?.(), []);
  if (!board) return <div className="board-view board-view--empty">No boards</div>;

  const isVisible = props.isFileVisible ?? (() => true);
  const shownOf = (column: BoardColumn) => shownCards(column, (path) => props.fileDataMap[path], props.hideDoneTodos, isVisible);
  const change = (update: (board: BoardRecord) => BoardRecord) => props.onBoardsChange(mapBoard(board.id, update));

  const placeAt = (x: number, y: number): { columnId: string; slot: number; index: number } | null => {
    const list = dropTargetAt(x, y)?.closest<HTMLElement>("[data-board-column]");
    const columnId = list?.dataset.boardColumn;
    const column = board.columns.find((c) => c.id === columnId);
    if (!list || !column) return null;
    const items = Array.from(list.querySelectorAll<HTMLElement>("[data-board-cards] > [data-raw-index]"));
    const slot = slotAt(items, y);
    return { columnId: column.id, slot, index: cardDropIndex(shownOf(column), slot, columnCards(column).length) };
  };

  const onPressCard = (sourceColumnId: string) => (event: ReactPointerEvent, shown: ShownCard) => {
    if (event.button !== 0 || (event.target as Element).closest("button, input, textarea, a")) return;
    stopDrag.current?.();
    stopDrag.current = startPointerDrag(event, {
      threshold: CARD_DRAG_THRESHOLD_PX,
      label: shown.label,
      onMove: (point) => {
        const place = placeAt(point.x, point.y);
        setDropPlace(place ? { columnId: place.columnId, slot: place.slot } : null);
      },
      onDrop: (point) => {
        const place = placeAt(point.x, point.y);
        if (!place) return;
        if (props.onMoveBoardCard) props.onMoveBoardCard(board.id, shown.card, sourceColumnId, place.columnId, place.index);
        else change((b) => moveCard(b, { card: shown.card, sourceColumnId, targetColumnId: place.columnId, index: place.index }));
      },
      onEnd: () => {
        stopDrag.current = null;
        setDropPlace(null);
      },
    });
  };

  const finishAdding = (name: string | null) => {
    setAdding(null);
    if (name === null || name.trim() === "") return;
    change((b) => withColumns(b, [...b.columns, { id: `${COLUMN_ID_PREFIX}${Date.now()}`, name: name.trim(), filePaths: [], taskRefs: [], cardOrder: [] }]));
  };

  return (
    <div className="board-view">
      <div className="board-toolbar">
        <span className="board-title">{board.name}</span>
        <BoardSettings
          boardName={board.name}
          focusMode={props.focusMode}
          hideDone={props.hideDoneTodos}
          showCheckboxes={props.showDoneCheckboxes}
          canRename={props.canRename && props.activeBoardRole === "optional" && board.projectId !== undefined && board.groupId === undefined}
          canDuplicate={props.canDuplicate && (props.activeBoardRole === "default" || props.activeBoardRole === "optional") && board.projectId !== undefined}
          canArchive={props.canArchive && props.activeBoardRole === "optional" && board.projectId !== undefined && board.groupId === undefined}
          onFocusModeChange={props.onFocusModeChange}
          onHideDoneChange={props.onHideDoneTodosChange}
          onShowCheckboxesChange={props.onShowDoneCheckboxesChange}
          onRename={(name) => props.onRenameBoard(board.id, name)}
          onDuplicate={() => props.onDuplicateBoard(board.id)}
          onArchive={() => props.onArchiveBoard(board.id)}
          importOffer={
            props.activeBoardRole === "default" && props.boardConsolidation?.destinationBoardId === board.id && props.boardConsolidation.sources.length > 0
              ? props.boardConsolidation
              : null
          }
          onImport={(sourceBoardIds) =>
            props.boardConsolidation &&
            props.onConsolidateLegacyBoards({ projectId: props.boardConsolidation.projectId, destinationBoardId: board.id, sourceBoardIds })
          }
        />
      </div>
      <div className="board-columns">
        {board.columns.map((column, position) => (
          <BoardColumnView
            key={column.id}
            boardId={board.id}
            column={column}
            cards={shownOf(column)}
            cardCount={columnCards(column).length}
            isFirst={position === 0}
            isLast={position === board.columns.length - 1}
            canDelete={board.columns.length > 1}
            showCheckboxes={props.showDoneCheckboxes}
            showIcons={props.showIcons}
            colorOf={(path) => cardColor(path, props)}
            activeFile={props.activeFile}
            dragOver={props.dragOverColumnId === column.id}
            dropSlot={
              dropPlace?.columnId === column.id
                ? dropPlace.slot
                : props.boardDropTarget?.columnId === column.id
                  ? hostDropSlot(shownOf(column), props.boardDropTarget.index)
                  : null
            }
            handlers={{
              onRename: (name) => change((b) => withColumns(b, b.columns.map((c) => (c.id === column.id ? { ...c, name } : c)))),
              onMove: (step) =>
                change((b) => {
                  const target = position + step;
                  if (target < 0 || target >= b.columns.length) return b;
                  const columns = [...b.columns];
                  [columns[position], columns[target]] = [columns[target]!, columns[position]!];
                  return withColumns(b, columns);
                }),
              onSort: (direction) => props.onSortColumnByCompletedAt(board.id, column.id, direction),
              onAddToPlanner: (day) => props.onAddColumnToPlanner(board.id, column.id, day),
              onDelete: () => change((b) => (b.columns.length > 1 ? withColumns(b, b.columns.filter((c) => c.id !== column.id)) : b)),
              onPressCard: onPressCard(column.id),
              onClickCard: (card) => (card.kind === "file" ? props.onSelectFile(card.filePath) : props.onSelectTaskSource(card.filePath, card.taskId)),
              onToggleCard: (shown) =>
                shown.card.kind === "file" ? props.onToggleTodoDone(shown.card.filePath, !shown.done) : props.onToggleTask(shown.card.taskId, shown.card.filePath),
              onRemoveCard: (card) =>
                card.kind === "task" ? props.onRemoveTaskRef(board.id, column.id, card.taskId, card.filePath) : change((b) => removeCard(b, column.id, card)),
              onEditTask: (card, text) => props.onEditTask(card.taskId, card.filePath, text),
              onRenameFile: (path, name) => props.onRenameFile(path, name),
              onEnsureFileData: (path) => props.onEnsureFileDataLoaded(path),
              ...(props.onFileContextMenu ? { onFileMenu: (point, shown) => props.onFileContextMenu!(point, shown.card.filePath, shown.done) } : {}),
              onCreateFile: (name) => props.onCreateFileInColumn(board.id, column.id, name),
            }}
          />
        ))}
        <div className="board-add-column">
          {adding !== null ? (
            <input
              autoFocus
              placeholder="Column name..."
              value={adding}
              onChange={(event) => setAdding(event.target.value)}
              onBlur={() => finishAdding(adding)}
              onKeyDown={(event) => {
                if (event.key === "Enter") finishAdding(adding);
                else if (event.key === "Escape") {
                  event.stopPropagation();
                  finishAdding(null);
                }
              }}
            />
          ) : (
            <button type="button" onClick={() => setAdding("")}>
              Add Column
            </button>
          )}
        </div>
      </div>
    </div>
  );
}

/** The shown slot of a full-list index that a drag run by the host would drop at: before the first shown card at or after it. */
function hostDropSlot(shown: readonly ShownCard[], index: number): number {
  const slot = shown.findIndex((card) => card.index >= index);
  return slot < 0 ? shown.length : slot;
}
