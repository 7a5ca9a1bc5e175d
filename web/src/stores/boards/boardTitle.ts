// What the toolbar's Board button says for the current board: a Project's
// default board by its Project, a linked Folder board by its Folder.
import type { BoardRecord, FolderRecord, ProjectRecord } from "../../model/appState/types";

export interface BoardTitle {
  /** The button's text (without the filter mark). */
  title: string;
  /** The name its tooltip gives: the board's, or the Folder's for a linked Folder board; null without a board. */
  name: string | null;
}

export function boardTitle(board: BoardRecord | null | undefined, projects: readonly ProjectRecord[], folders: readonly FolderRecord[]): BoardTitle {
  if (!board) return { title: "Board", name: null };
  const folder = board.role === "linked-group" ? folders.find((f) => f.id === board.groupId) : undefined;
  if (folder) return { title: folder.name, name: folder.name };
  if (board.role === undefined || board.role === "default") {
    const project = board.projectId !== undefined ? projects.find((p) => p.id === board.projectId) : undefined;
    return { title: project ? project.name : "Board", name: board.name };
  }
  return { title: `Board · ${board.name}`, name: board.name };
}
