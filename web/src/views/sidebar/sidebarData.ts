// What the sidebar reads from the saved settings and the loaded documents.
import type { FolderContext, FolderEntry } from "../../model/sidebarLists";
import { isSameOrUnder, joinPath } from "../../platform/paths";

type Settings = Readonly<Record<string, unknown>>;

export const strings = (value: unknown): string[] => (Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === "string") : []);

export function folderEntries(settings: Settings): FolderEntry[] {
  const groups = Array.isArray(settings.fileGroups) ? (settings.fileGroups as Record<string, unknown>[]) : [];
  return groups
    .filter((group) => typeof group?.id === "string")
    .map((group) => ({ id: group.id as string, name: typeof group.name === "string" ? group.name : "", filePaths: strings(group.filePaths) }));
}

/** Every document placed on a board column. */
function boardPaths(settings: Settings): Set<string> {
  const paths = new Set<string>();
  for (const board of Array.isArray(settings.boards) ? (settings.boards as { columns?: unknown }[]) : []) {
    for (const column of Array.isArray(board?.columns) ? (board.columns as { filePaths?: unknown }[]) : []) {
      for (const path of strings(column?.filePaths)) paths.add(path);
    }
  }
  return paths;
}

export function folderContext(
  settings: Settings,
  loaded: Readonly<Record<string, { todoDone?: boolean }>>,
  favorites: ReadonlySet<string>,
  search: FolderContext["search"],
): FolderContext {
  const onBoard = boardPaths(settings);
  const library = typeof settings.homeFolder === "string" && settings.homeFolder !== "" ? settings.homeFolder : null;
  const inboxFolder = library ? joinPath(library, "Inbox") : null;
  const inboxList = new Set([...strings(settings.inboxOrder), ...strings(settings.inboxLinks)]);
  return {
    filters: {
      hideDone: settings.groupsHideDone === true,
      hideBoardFiles: settings.groupsHideBoardFiles === true,
      hideInboxFiles: settings.groupsHideInbox === true,
      hideFavorites: settings.groupsHideFavorites === true,
    },
    isDone: (path) => loaded[path]?.todoDone === true,
    onBoard: (path) => onBoard.has(path),
    inInbox: (path) => inboxList.has(path) || (inboxFolder !== null && isSameOrUnder(path, inboxFolder)),
    isFavorite: (path) => favorites.has(path),
    renaming: null,
    search,
  };
}
