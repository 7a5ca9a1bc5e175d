// What the host hands the board view, and the handlers it calls back.
import type { BoardCard, BoardRecord, BoardRole, WeekdayName } from "../../model/appState/types";
import type { CardColors, CardFileData } from "./boardCards";
import type { ConsolidationOffer, ConsolidationRequest } from "../../stores/boards/legacyImport";

export interface BoardViewProps extends CardColors {
  boards: readonly BoardRecord[];
  activeBoardId: string | null;
  activeBoardRole: BoardRole | null;
  fileDataMap: Readonly<Record<string, CardFileData | undefined>>;
  hideDoneTodos: boolean;
  showDoneCheckboxes: boolean;
  focusMode: boolean;
  activeFile: string | null;
  isFileVisible?: (path: string) => boolean;
  /** File cards show a file icon when their check box is not shown. */
  showIcons: boolean;
  /** The column a drag run by the host (from the sidebar) rests over. */
  dragOverColumnId?: string | null;
  /** Where a document dragged by the host (from the sidebar) would land: a column and an index in its full list. */
  boardDropTarget?: { columnId: string; index: number } | null;
  canRename: boolean;
  canDuplicate: boolean;
  canArchive: boolean;
  onBoardsChange(change: (boards: BoardRecord[]) => BoardRecord[]): void;
  /** Without it a dropped card is moved on the board itself, through `onBoardsChange`. */
  onMoveBoardCard?(boardId: string, card: BoardCard, sourceColumnId: string, targetColumnId: string, index: number): void;
  onSelectFile(path: string): void;
  onSelectTaskSource(path: string, taskId: string): void;
  onToggleTodoDone(path: string, done: boolean): void;
  onToggleTask(taskId: string, path: string): void;
  onEditTask(taskId: string, path: string, text: string): void;
  /** A file card renamed in place; resolves whether the rename happened. */
  onRenameFile(path: string, name: string): Promise<boolean>;
  onRemoveTaskRef(boardId: string, columnId: string, taskId: string, path: string): void;
  onEnsureFileDataLoaded(path: string): void;
  /** A file card's menu drawn by the host (with its list entries); without it the board shows its own. */
  onFileContextMenu?(point: { x: number; y: number }, path: string, done: boolean): void;
  onCreateFileInColumn(boardId: string, columnId: string, name: string): Promise<boolean>;
  onSortColumnByCompletedAt(boardId: string, columnId: string, direction: "oldest" | "newest"): void;
  onAddColumnToPlanner(boardId: string, columnId: string, day: WeekdayName): void;
  onRenameBoard(boardId: string, name: string): boolean;
  onDuplicateBoard(boardId: string): void;
  onArchiveBoard(boardId: string): void;
  /** The legacy Folder boards the active default board may take in, if any. */
  boardConsolidation: ConsolidationOffer | null;
  onConsolidateLegacyBoards(request: ConsolidationRequest): void;
  onHideDoneTodosChange(on: boolean): void;
  onShowDoneCheckboxesChange(on: boolean): void;
  onFocusModeChange(on: boolean): void;
}
