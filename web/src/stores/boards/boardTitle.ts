// What the toolbar's Board button says for the current board: a Project's
// default board by its Project, a linked Folder board by its Folder, any
// other (the workspace's own included) as "Board · " and its name.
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
  const project = board.role === undefined || board.role === "default" ? projects.find((p) => p.id === board.projectId) : undefined;
  if (project) return { title: project.name, name: board.name };
  return { title: `Board · ${board.name}`, name: board.name };
}
