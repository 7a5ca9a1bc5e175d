// The board mode's pane: the board view over the frame's boards, the Boards
// picker and the dialog that makes an optional board.
import { useState } from "react";
import type { BoardCard, BoardRecord, FolderRecord, ProjectRecord } from "../../model/appState/types";
import { useDocumentSetView } from "../../stores/activation";
import { boardPickerEntries } from "../../stores/boards/pickerEntries";
import { consolidationOffer } from "../../stores/boards/legacyImport";
import { BoardPicker, BoardView, NameDialog } from "../../views/board";
import { useCell } from "../useFrameController";
import type { FrameController } from "../frameController";
import type { PlannerServices } from "./plannerServices";
import { editTask, setTodoDone, toggleTask } from "./documentEdits";
import { createFileInColumn } from "./boardColumnFiles";
import { usePlannerMenu } from "./plannerMenu";
import type { MenuActions, MenuSituation } from "../../views/contextMenus";

const list = <T,>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

/** The toolbar's context label: all Projects, the one Project's name, or the names joined. */
export function boardContextLabel(projects: readonly ProjectRecord[], activeIds: readonly string[]): string {
  const names = activeIds.map((id) => projects.find((p) => p.id === id)?.name).filter((name): name is string => !!name);
  return names.length === 0 ? "All Projects" : names.join(" + ");
}

export function BoardPane({ frame, services, menuActions, menuSituation }: { frame: FrameController; services: PlannerServices; menuActions?: MenuActions; menuSituation?: (selection: string[]) => MenuSituation }) {
  const menu = usePlannerMenu(frame, services, menuActions, menuSituation);
  const settings = useCell(frame.settings) as Record<string, unknown>;
  const view = useCell(services.view);
  const drag = useCell(frame.treeDrag.state);
  const documents = useDocumentSetView(frame.documents);
  const [creating, setCreating] = useState(false);
  const ops = services.boards;
  const board = ops.activeBoard();
  const boards = list<BoardRecord>(settings.boards).filter((b) => b.archivedAt === undefined);
  const projects = list<ProjectRecord>(settings.projects);
  const scopeIds = ops.scopeProjectIds();
  const closePicker = () => services.view.update((v) => ({ ...v, boardPickerOpen: false }));
  const completedAt = (card: BoardCard) => {
    const data = documents.fileDataMap[card.filePath] as unknown as Record<string, unknown> | undefined;
    if (card.kind === "file") return typeof data?.todoDoneAt === "string" ? data.todoDoneAt : undefined;
    const task = list<{ id: string; completedAt?: unknown }>(data?.tasks).find((t) => t.id === card.taskId);
    return typeof task?.completedAt === "string" ? task.completedAt : undefined;
  };
  const project = ops.creationProject();
  const hostDrop = drag.active && drag.over?.kind === "boardColumn" && drag.over.boardId === board?.id ? drag.over : null;
  const folderFilter = ops.folderFilter();
  return (
    <>
      <BoardView
        boards={boards}
        activeBoardId={board?.id ?? null}
        activeBoardRole={board?.role ?? null}
        fileDataMap={documents.fileDataMap as never}
        hideDoneTodos={settings.hideDoneBoardTodos === true}
        showDoneCheckboxes={settings.showDoneCheckboxes !== false}
        focusMode={settings.focusMode === true}
        activeFile={documents.activeFile}
        isFileVisible={folderFilter && folderFilter.hidden.length > 0 ? folderFilter.shows : undefined}
        showColors={settings.showColors !== false}
        folderColors={(typeof settings.folderColors === "object" && settings.folderColors !== null ? settings.folderColors : {}) as Record<string, string>}
        groupColorsEnabled={settings.groupColorsEnabled !== false}
        fileGroups={list<FolderRecord>(settings.fileGroups)}
        showIcons={settings.showIcons !== false}
        dragOverColumnId={hostDrop?.columnId ?? null}
        boardDropTarget={hostDrop}
        canRename
        canDuplicate
        canArchive
        onBoardsChange={(change) => ops.changeBoards(change)}
        onMoveBoardCard={(boardId, card, from, to, index) => ops.moveCard(boardId, card, from, to, index)}
        onSelectFile={(path) => void frame.documents.requestDocumentActivation({ path, source: "board" })}
        onSelectTaskSource={(path) => void frame.documents.requestDocumentActivation({ path, source: "board" })}
        onToggleTodoDone={(path, done) => setTodoDone(frame, path, done)}
        onToggleTask={(taskId, path) => toggleTask(frame, path, taskId)}
        onEditTask={(taskId, path, text) => editTask(frame, path, taskId, text)}
        onRemoveTaskRef={(boardId, columnId, taskId, path) => ops.removeTaskCard(boardId, columnId, taskId, path)}
        {...(menuActions ? { onFileContextMenu: menu.openBoardFile } : {})}
        onEnsureFileDataLoaded={(path) => void frame.documents.loadDocumentData(path).catch((error) => console.error("Failed to load file data:", error))}
        boardConsolidation={scopeIds.length === 1 && board?.projectId === scopeIds[0] ? consolidationOffer(settings, scopeIds[0]!) : null}
        onConsolidateLegacyBoards={(request) => void ops.importLegacyBoards(request)}
        onRenameFile={(path, name) => frame.sidebar.renameDocument(path, name)}
        onCreateFileInColumn={(boardId, columnId, name) => createFileInColumn(services.columnFiles, boardId, columnId, name)}
        onSortColumnByCompletedAt={(boardId, columnId, direction) => ops.sortColumn(boardId, columnId, direction, completedAt)}
        onAddColumnToPlanner={(boardId, columnId, day) => services.planner.addBoardColumn({ boardId, columnId }, day, services.scopes().primary)}
        onRenameBoard={(boardId, name) => ops.renameBoard(boardId, name)}
        onDuplicateBoard={(boardId) => ops.duplicateBoard(boardId)}
        onArchiveBoard={(boardId) => ops.archiveBoard(boardId)}
        onHideDoneTodosChange={(on) => frame.updateSettings({ hideDoneBoardTodos: on })}
        onShowDoneCheckboxesChange={(on) => frame.updateSettings({ showDoneCheckboxes: on })}
        onFocusModeChange={(on) => frame.updateSettings({ focusMode: on })}
      />
      {menu.menu}
      {view.boardPickerOpen && (
        <BoardPicker
          allSidebarProjects={
            frame.sidebar.tabs().length > 1 || settings.boardAllSidebarProjects === true
              ? {
                  checked: settings.boardAllSidebarProjects === true,
                  onChange: (on) => {
                    frame.updateSettings({ boardAllSidebarProjects: on });
                    ops.selectFittingBoard();
                  },
                }
              : null
          }
          folderFilter={
            folderFilter && {
              items: folderFilter.items,
              onToggle: (item) => ops.changeFolderFilter({ kind: "toggle", item }),
              onShowOnly: (item) => ops.changeFolderFilter({ kind: "only", item }),
              onShowAll: () => ops.changeFolderFilter({ kind: "all" }),
            }
          }
          entries={boardPickerEntries(projects, list<FolderRecord>(settings.fileGroups), list<BoardRecord>(settings.boards), scopeIds)}
          currentBoardId={board?.id ?? null}
          contextLabel={boardContextLabel(projects, scopeIds)}
          onChoose={(boardId) => {
            closePicker();
            ops.selectBoard(boardId);
          }}
          onNewBoard={() => {
            closePicker();
            if (!ops.creationProject()) frame.showErrorToast("Choose one Project before creating an optional Board.");
            else setCreating(true);
          }}
          onClose={closePicker}
        />
      )}
      {creating && (
        <NameDialog
          title="New Project Board"
          subtitle={`Create an optional Board for ${project?.name ?? "this Project"}.`}
          confirmLabel="Create Project Board"
          onCancel={() => setCreating(false)}
          onSubmit={(name) => {
            const result = ops.createOptionalBoard(name);
            if ("error" in result) return result.error;
            setCreating(false);
            return null;
          }}
        />
      )}
    </>
  );
}
