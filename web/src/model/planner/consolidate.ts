// Folds linked Folder boards into their Project's default board.
import type { BoardColumn, BoardRecord, FolderRecord, ProjectRecord } from "../appState/types";
import { cardKey, columnCards, withColumnCards } from "./cards";

export type SkipReason = "board-not-found" | "not-linked-group" | "not-in-project" | "already-retired";

export interface ConsolidationResult {
  boards: BoardRecord[];
  defaultBoardId?: string;
  consolidatedBoardIds: string[];
  retiredBoardIds: string[];
  skipped: { boardId: string; reason: SkipReason }[];
  columnMappings: { sourceBoardId: string; sourceColumnId: string; targetColumnId: string }[];
  importedCardCount: number;
  outOfScopeCardCount: number;
  duplicateCardCount: number;
  error?: "project-not-found" | "default-board-not-found";
}

const columnName = (name: string) => name.trim().replace(/\s+/g, " ").toLowerCase();
const idPart = (part: string) => part.trim().replace(/[^A-Za-z0-9_-]+/g, "-").replace(/^-+|-+$/g, "") || "column";

export interface ConsolidationInput {
  boards: BoardRecord[];
  projects: readonly ProjectRecord[];
  folders: readonly FolderRecord[];
  projectId: string;
  boardIds: readonly string[];
  fileInProject: (path: string) => boolean;
  now?: Date;
}

export function consolidateLinkedBoards(input: ConsolidationInput): ConsolidationResult {
  const result: ConsolidationResult = {
    boards: input.boards, consolidatedBoardIds: [], retiredBoardIds: [], skipped: [], columnMappings: [],
    importedCardCount: 0, outOfScopeCardCount: 0, duplicateCardCount: 0,
  };
  const project = input.projects.find((p) => p.id === input.projectId);
  if (!project) return { ...result, error: "project-not-found" };
  const target = input.boards.find((b) => b.id === project.defaultBoardId && b.archivedAt === undefined);
  if (!target) return { ...result, error: "default-board-not-found" };

  let columns: BoardColumn[] = target.columns.map((c) => ({ ...c }));
  const onTarget = new Set(columns.flatMap((c) => columnCards(c).map(cardKey)));
  const retired = new Map<string, BoardRecord>();
  const archivedAt = (input.now ?? new Date()).toISOString();

  for (const boardId of input.boardIds) {
    const source = input.boards.find((b) => b.id === boardId);
    const folder = input.folders.find((f) => f.id === source?.groupId);
    const reason: SkipReason | undefined = !source
      ? "board-not-found"
      : source.role !== "linked-group" || source.groupId === undefined
        ? "not-linked-group"
        : folder?.projectId !== project.id
          ? "not-in-project"
          : source.archivedAt !== undefined
            ? "already-retired"
            : undefined;
    if (reason || !source) {
      result.skipped.push({ boardId, reason: reason! });
      continue;
    }
    source.columns.forEach((column, position) => {
      let targetColumn = columns.find((c) => columnName(c.name) === columnName(column.name));
      if (!targetColumn) {
        const base = [target.id, "from", source.id, column.id || `column-${position + 1}`].map(idPart).join("-");
        let id = base;
        for (let n = 2; columns.some((c) => c.id === id); n += 1) id = `${base}-${n}`;
        targetColumn = { id, name: column.name, filePaths: [], taskRefs: [], cardOrder: [] };
        columns = [...columns, targetColumn];
      }
      result.columnMappings.push({ sourceBoardId: source.id, sourceColumnId: column.id, targetColumnId: targetColumn.id });
      const cards = columnCards(targetColumn);
      for (const card of columnCards(column)) {
        if (!input.fileInProject(card.filePath)) result.outOfScopeCardCount += 1;
        else if (onTarget.has(cardKey(card))) result.duplicateCardCount += 1;
        else {
          cards.push(card);
          onTarget.add(cardKey(card));
          result.importedCardCount += 1;
        }
      }
      const updated = withColumnCards(targetColumn, cards);
      columns = columns.map((c) => (c.id === updated.id ? updated : c));
    });
    result.consolidatedBoardIds.push(source.id);
    result.retiredBoardIds.push(source.id);
    retired.set(source.id, { ...source, archivedAt });
  }
  const boards = input.boards.map((b) => (b.id === target.id ? { ...target, columns } : (retired.get(b.id) ?? b)));
  return { ...result, boards, defaultBoardId: target.id };
}
