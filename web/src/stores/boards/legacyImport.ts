// Importing a Project's legacy Folder boards into its default board: what is
// offered, and the import itself with its checks, undo entry and toast.
import type { BoardRecord, DayAssignment, FolderRecord, ProjectRecord } from "../../model/appState/types";
import { columnCards, consolidateLinkedBoards, fileBelongsToProject } from "../../model/planner";
import type { BoardDeps } from "./boardOperations";
import { boardScopeContext } from "./scopeContext";
import { newUndoId } from "../history";

export interface ConsolidationSource {
  boardId: string;
  boardName: string;
  groupName: string;
  cardCount: number;
  columnCount: number;
  sharedProjectNames: string[];
  plannerReferenceCount: number;
}

export interface ConsolidationOffer {
  projectId: string;
  projectName: string;
  destinationBoardId: string;
  destinationBoardName: string;
  sources: ConsolidationSource[];
}

export interface ConsolidationRequest {
  projectId: string;
  destinationBoardId: string;
  sourceBoardIds: readonly string[];
}

export const IMPORT_REFUSALS = {
  destinationChanged: "The Project default Board changed before the import. Reopen Board settings and try again.",
  sourcesChanged: "One or more selected Folder Boards changed before the import. Nothing was changed; reopen Board settings and try again.",
  noneAvailable: "None of those linked Folder Boards are available to import.",
  nothingChanged: "Nothing changed. Reopen Board settings and select the legacy Boards you want to retire.",
} as const;

type Settings = Record<string, unknown>;
const list = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);
const counted = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

const folderIdsOf = (project: ProjectRecord) => new Set([...(project.groupIds ?? []), ...(project.links?.groupIds ?? [])]);

/** The linked Folder boards of a Project that could be imported now. */
function sourceBoards(boards: readonly BoardRecord[], folders: readonly FolderRecord[], projectId: string): { board: BoardRecord; folder: FolderRecord }[] {
  return boards.flatMap((board) => {
    if (board.role !== "linked-group" || board.archivedAt !== undefined || board.groupId === undefined) return [];
    const folder = folders.find((f) => f.id === board.groupId);
    return folder && folder.projectId === projectId ? [{ board, folder }] : [];
  });
}

function plannerReferences(settings: Settings, boardId: string): number {
  const weeks = Object.values((settings.weeklyPlannerData ?? {}) as Record<string, DayAssignment[]>);
  const days = [...list<DayAssignment>(settings.plannerAssignments), ...weeks.flatMap((week) => list<DayAssignment>(week))];
  return days.reduce((sum, day) => sum + list<{ boardId: string }>(day.boardColumns).filter((ref) => ref.boardId === boardId).length, 0);
}

/** What "Import legacy Folder Boards…" offers for a Project whose default board is shown; null without sources. */
export function consolidationOffer(settings: Settings, projectId: string): ConsolidationOffer | null {
  const projects = list<ProjectRecord>(settings.projects);
  const project = projects.find((p) => p.id === projectId);
  const boards = list<BoardRecord>(settings.boards);
  const destination = boards.find((b) => b.id === project?.defaultBoardId && b.archivedAt === undefined);
  if (!project || !destination) return null;
  const sources = sourceBoards(boards, list<FolderRecord>(settings.fileGroups), projectId).map(({ board, folder }) => ({
    boardId: board.id,
    boardName: board.name,
    groupName: folder.name,
    cardCount: board.columns.reduce((sum, column) => sum + columnCards(column).length, 0),
    columnCount: board.columns.length,
    sharedProjectNames: projects.filter((p) => p.id !== projectId && folderIdsOf(p).has(folder.id)).map((p) => p.name),
    plannerReferenceCount: plannerReferences(settings, board.id),
  }));
  return sources.length > 0 ? { projectId, projectName: project.name, destinationBoardId: destination.id, destinationBoardName: destination.name, sources } : null;
}

/** The toast of an import, each part only when it counts something. */
export function importToast(imported: number, retired: number, duplicates: number, outOfProject: number): string {
  let text = `Imported ${counted(imported, "new card", "new cards")}`;
  if (retired > 0) text += ` and retired ${counted(retired, "legacy Board", "legacy Boards")}`;
  if (duplicates > 0) text += `; ${duplicates} ${duplicates === 1 ? "duplicate was skipped" : "duplicates were skipped"}`;
  if (outOfProject > 0) text += `; ${outOfProject} ${outOfProject === 1 ? "out-of-Project card was skipped" : "out-of-Project cards were skipped"}`;
  return text;
}

/** Imports the chosen sources; a refusal shows its text and changes nothing. */
export function importLegacyBoards(deps: BoardDeps, request: ConsolidationRequest): boolean {
  const settings = deps.settings();
  const refuse = (text: string) => {
    deps.showErrorToast(text);
    return false;
  };
  const projects = list<ProjectRecord>(settings.projects);
  const project = projects.find((p) => p.id === request.projectId);
  if (!project || project.defaultBoardId !== request.destinationBoardId) return refuse(IMPORT_REFUSALS.destinationChanged);
  const boards = list<BoardRecord>(settings.boards);
  const folders = list<FolderRecord>(settings.fileGroups);
  const available = new Set(sourceBoards(boards, folders, project.id).map(({ board }) => board.id));
  if (request.sourceBoardIds.length === 0) return refuse(IMPORT_REFUSALS.nothingChanged);
  if (request.sourceBoardIds.some((id) => !available.has(id))) return refuse(IMPORT_REFUSALS.sourcesChanged);

  // Membership is the layout's, as for every Project board: linked documents and Folders count too.
  const context = boardScopeContext(settings);
  const result = consolidateLinkedBoards({
    boards, projects, folders, projectId: project.id, boardIds: request.sourceBoardIds,
    fileInProject: (path) => fileBelongsToProject(path, project.id, context),
    now: new Date(deps.now()),
  });
  if (result.error) return refuse(IMPORT_REFUSALS.destinationChanged);
  if (result.consolidatedBoardIds.length === 0) return refuse(IMPORT_REFUSALS.noneAvailable);
  if (result.importedCardCount === 0 && result.retiredBoardIds.length === 0) return refuse(IMPORT_REFUSALS.nothingChanged);

  // The retired boards' Folders leave the board navigation.
  const retiredFolders = new Set(boards.filter((b) => result.retiredBoardIds.includes(b.id)).map((b) => b.groupId));
  const nextGroups = folders.map((f) => (retiredFolders.has(f.id) ? { ...f, boardNavigationEnabled: false } : f));
  deps.updateSettings({ boards: result.boards, fileGroups: nextGroups });
  deps.history.record(
    { type: "boardConsolidation", undoId: newUndoId("board-import", deps.now()), previousBoards: boards, nextBoards: result.boards, previousGroups: settings.fileGroups, nextGroups },
    importToast(result.importedCardCount, result.retiredBoardIds.length, result.duplicateCardCount, result.outOfScopeCardCount),
  );
  return true;
}
