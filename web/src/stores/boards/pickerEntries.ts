// The boards the Boards picker offers, in its order, with their section,
// context and status texts.
import type { BoardRecord, FolderRecord, ProjectRecord } from "../../model/appState/types";
import { fittingBoardId } from "../../model/planner";

export type PickerSection = "default" | "other" | "linked" | "recovery";

export interface PickerEntry {
  boardId: string;
  label: string;
  section: PickerSection;
  context: string;
  status?: string;
}

export function boardPickerEntries(projects: readonly ProjectRecord[], folders: readonly FolderRecord[], boards: readonly BoardRecord[], activeProjectIds: readonly string[]): PickerEntry[] {
  const projectName = (id: string | undefined) => projects.find((p) => p.id === id)?.name;
  const single = activeProjectIds.length === 1 ? activeProjectIds[0] : undefined;
  const defaultId = fittingBoardId(projects, boards, activeProjectIds);
  const entries: PickerEntry[] = [];
  const fitting = boards.find((b) => b.id === defaultId);
  if (fitting) {
    entries.push({
      boardId: fitting.id,
      label: fitting.name,
      section: "default",
      context: single !== undefined ? `Project · ${projectName(single) ?? "Unknown"}` : "Workspace · All Projects",
      status: "Default",
    });
  }
  const projectOrder = (id: string | undefined) => (id === single ? -1 : projects.findIndex((p) => p.id === id));
  const optional = boards
    .filter((b) => b.id !== defaultId && b.role === "optional" && b.archivedAt === undefined && b.projectId !== undefined)
    .map((board, position) => ({ board, position }))
    .sort((a, b) => projectOrder(a.board.projectId) - projectOrder(b.board.projectId) || a.position - b.position);
  for (const { board } of optional) {
    entries.push({
      boardId: board.id,
      label: board.name,
      section: "other",
      context: `Project · ${projectName(board.projectId) ?? "Unknown"}`,
      ...(board.projectId === single ? { status: "Current Project" } : {}),
    });
  }
  for (const board of boards) {
    if (board.archivedAt !== undefined || (board.role !== "linked-group" && board.role !== "recovery")) continue;
    const folder = folders.find((f) => f.id === board.groupId);
    const linked = board.role === "linked-group";
    let context: string;
    if (folder) context = `Folder · ${folder.name}`;
    else if (board.groupId !== undefined) context = "Former Folder · recovery";
    else if (board.projectId !== undefined && projectName(board.projectId) !== undefined) context = `${linked ? "Project" : "Former Project"} · ${projectName(board.projectId)}`;
    else if (board.projectId !== undefined) context = `Former Project · ${board.projectId}`;
    else context = "Unassigned legacy board";
    entries.push({
      boardId: board.id,
      label: linked && folder ? folder.name : board.name,
      section: linked ? "linked" : "recovery",
      context,
      status: linked ? (folder ? "Linked" : "Legacy") : "Recovery",
    });
  }
  return entries;
}
