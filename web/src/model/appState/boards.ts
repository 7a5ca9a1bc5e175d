// Keeps the board list consistent with the Projects and Folders: one workspace
// default board, one default board per Project, and a role for every board.
import type { BoardColumn, BoardRecord, BoardRole, FolderRecord, ProjectRecord } from "./types";

export const WORKSPACE_BOARD_ID = "board-default";
export const WORKSPACE_BOARD_NAME = "All projects";
export const PROJECT_BOARD_PREFIX = "board-project-";

export function defaultColumns(boardId: string): BoardColumn[] {
  return [
    ["todo", "To Do"],
    ["doing", "Doing"],
    ["done", "Done"],
  ].map(([suffix, name]) => ({ id: `${boardId}-${suffix}`, name: name!, filePaths: [], taskRefs: [], cardOrder: [] }));
}

/** `base` when free, else base-default, then base-default-2, -3, … */
export function freeBoardId(base: string, taken: ReadonlySet<string>): string {
  if (!taken.has(base)) return base;
  const fallback = `${base}-default`;
  if (!taken.has(fallback)) return fallback;
  for (let n = 2; ; n += 1) if (!taken.has(`${fallback}-${n}`)) return `${fallback}-${n}`;
}

function newBoard(id: string, name: string, createdAt: string, projectId?: string): BoardRecord {
  return { id, name, columns: defaultColumns(id), createdAt, role: "default", ...(projectId !== undefined ? { projectId } : {}) };
}

/** The role a board without a stored one has. */
export function inferredBoardRole(board: BoardRecord, projects: readonly ProjectRecord[]): BoardRole {
  if (board.groupId !== undefined) return "linked-group";
  if (board.projectId !== undefined) {
    const project = projects.find((p) => p.id === board.projectId);
    if (!project) return "recovery";
    return project.defaultBoardId === board.id || board.id === PROJECT_BOARD_PREFIX + project.id ? "default" : "optional";
  }
  return board.id === WORKSPACE_BOARD_ID ? "default" : "recovery";
}

const roleOf = (board: BoardRecord, projects: readonly ProjectRecord[]) => board.role ?? inferredBoardRole(board, projects);
const unbound = (board: BoardRecord) => board.projectId === undefined && board.groupId === undefined;

function findWorkspaceBoard(boards: readonly BoardRecord[], projects: readonly ProjectRecord[]): BoardRecord | undefined {
  const candidates = boards.filter((b) => unbound(b) && b.archivedAt === undefined);
  return (
    candidates.find((b) => roleOf(b, projects) === "default") ??
    candidates.find((b) => b.id === WORKSPACE_BOARD_ID && (b.role === undefined || b.role === "default"))
  );
}

export interface NormalizedBoards {
  projects: ProjectRecord[];
  boards: BoardRecord[];
}

/** Returns the given lists themselves when nothing needed repair. */
export function normalizeBoards(projects: ProjectRecord[], folders: readonly FolderRecord[], boards: BoardRecord[]): NormalizedBoards {
  const list = [...boards];
  const taken = new Set(list.map((b) => b.id));
  const append = (board: BoardRecord) => {
    list.push(board);
    taken.add(board.id);
    return board;
  };

  const workspace =
    findWorkspaceBoard(list, projects) ?? append(newBoard(freeBoardId(WORKSPACE_BOARD_ID, taken), WORKSPACE_BOARD_NAME, ""));

  const defaults = new Map<string, string>();
  const nextProjects = projects.map((project) => {
    const candidates = list.filter((b) => b.projectId === project.id && b.groupId === undefined && b.archivedAt === undefined);
    const chosen =
      candidates.find((b) => b.id === project.defaultBoardId) ??
      candidates.find((b) => b.role === "default") ??
      candidates.find((b) => b.id === PROJECT_BOARD_PREFIX + project.id && b.role !== "recovery") ??
      candidates.find((b) => b.role === undefined) ??
      append(newBoard(freeBoardId(PROJECT_BOARD_PREFIX + project.id, taken), project.name, project.createdAt, project.id));
    defaults.set(project.id, chosen.id);
    return project.defaultBoardId === chosen.id ? project : { ...project, defaultBoardId: chosen.id };
  });

  const linked = new Set<string>();
  for (const folder of folders) {
    const board = list.find((b) => b.groupId === folder.id && b.archivedAt === undefined && b.role !== "recovery");
    if (board) linked.add(board.id);
  }
  const projectIds = new Set(projects.map((p) => p.id));

  const roleFor = (board: BoardRecord): BoardRole => {
    if (board === workspace) return "default";
    if (board.role === "recovery") return "recovery";
    if (board.groupId !== undefined) return board.archivedAt !== undefined || linked.has(board.id) ? "linked-group" : "recovery";
    if (board.projectId !== undefined && defaults.get(board.projectId) === board.id) return "default";
    if (board.role === "linked-group") return "recovery";
    if (board.projectId !== undefined && projectIds.has(board.projectId)) return "optional";
    return "recovery";
  };
  const nextBoards = list.map((board) => {
    const role = roleFor(board);
    return board.role === role ? board : { ...board, role };
  });

  const projectsChanged = nextProjects.some((p, i) => p !== projects[i]);
  const boardsChanged = nextBoards.length !== boards.length || nextBoards.some((b, i) => b !== boards[i]);
  return { projects: projectsChanged ? nextProjects : projects, boards: boardsChanged ? nextBoards : boards };
}

/** The Project a board belongs to, if any. */
export function boardProjectId(board: BoardRecord, projects: readonly ProjectRecord[]): string | undefined {
  if (board.role !== "default" && board.role !== "optional") return undefined;
  return board.projectId !== undefined && projects.some((p) => p.id === board.projectId) ? board.projectId : undefined;
}

function isWorkspaceBoard(board: BoardRecord): boolean {
  return unbound(board) && board.role === "default";
}

export interface ActiveSelection {
  activeBoardId: string;
  activeProjectIds: string[];
}

/** Makes the active board and the active Projects agree, starting from a candidate board. */
export function resolveActiveSelection(
  projects: readonly ProjectRecord[],
  boards: readonly BoardRecord[],
  storedActiveIds: readonly string[],
  candidateId: string | undefined,
): ActiveSelection {
  const existing = new Set(projects.map((p) => p.id));
  const active = [...new Set(storedActiveIds.filter((id) => existing.has(id)))];
  const candidate = boards.find((b) => b.id === candidateId && b.archivedAt === undefined);
  if (candidate) {
    const project = boardProjectId(candidate, projects);
    if (project !== undefined) {
      if (active.length > 1 && active.includes(project)) return { activeBoardId: candidate.id, activeProjectIds: active };
      return { activeBoardId: candidate.id, activeProjectIds: [project] };
    }
    if (isWorkspaceBoard(candidate)) return { activeBoardId: candidate.id, activeProjectIds: active.length > 1 ? active : [] };
    return { activeBoardId: candidate.id, activeProjectIds: active };
  }
  return { activeBoardId: fittingBoardId(projects, boards, active), activeProjectIds: active };
}

/** The board that fits the active Projects. */
export function fittingBoardId(projects: readonly ProjectRecord[], boards: readonly BoardRecord[], activeIds: readonly string[]): string {
  if (activeIds.length === 1) {
    const project = projects.find((p) => p.id === activeIds[0]);
    const own = boards.filter((b) => b.archivedAt === undefined && boardProjectId(b, projects) === project?.id);
    const chosen = own.find((b) => b.id === project?.defaultBoardId) ?? own.find((b) => b.role === "default");
    if (chosen) return chosen.id;
  }
  return boards.find((b) => b.archivedAt === undefined && isWorkspaceBoard(b))?.id ?? WORKSPACE_BOARD_ID;
}
