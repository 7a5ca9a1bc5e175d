// The Folders list: which Folders show, which of their documents, whether a
// Folder is open and what its count says.
export interface FolderEntry {
  id: string;
  name: string;
  filePaths: readonly string[];
  color?: string;
}

export interface FolderFilters {
  hideDone: boolean;
  hideBoardFiles: boolean;
  hideInboxFiles: boolean;
  hideFavorites: boolean;
}

export interface FolderContext {
  filters: FolderFilters;
  isDone(path: string): boolean;
  onBoard(path: string): boolean;
  inInbox(path: string): boolean;
  isFavorite(path: string): boolean;
  /** The document being renamed always shows. */
  renaming: string | null;
  /** While searching: the matched documents, and whether Folder names count. */
  search: { query: string; matched: ReadonlySet<string>; byName: boolean } | null;
}

function folderNameMatches(folder: FolderEntry, context: FolderContext): boolean {
  const search = context.search;
  return search !== null && search.byName && folder.name.toLowerCase().includes(search.query.trim().toLowerCase());
}

/** The documents a Folder shows, in its order. */
export function folderFilesShown(folder: FolderEntry, context: FolderContext): string[] {
  const { filters, search } = context;
  const nameMatched = folderNameMatches(folder, context);
  return folder.filePaths.filter((path) => {
    if (path === context.renaming) return true;
    // A done document stays in view while searching.
    if (filters.hideDone && search === null && context.isDone(path)) return false;
    if (filters.hideBoardFiles && context.onBoard(path)) return false;
    if (filters.hideInboxFiles && context.inInbox(path)) return false;
    if (filters.hideFavorites && context.isFavorite(path)) return false;
    return search === null || nameMatched || search.matched.has(path);
  });
}

/** With a focused Folder only that one; while searching, those whose name matched or that hold a match. */
export function foldersShown(folders: readonly FolderEntry[], context: FolderContext, focused: string | null): FolderEntry[] {
  if (focused !== null) return folders.filter((folder) => folder.id === focused);
  if (context.search === null) return [...folders];
  return folders.filter((folder) => folderNameMatches(folder, context) || folder.filePaths.some((path) => context.search!.matched.has(path)));
}

export function folderExpanded(
  folder: FolderEntry,
  state: { expanded: ReadonlySet<string>; focused: string | null; searching: boolean; newFileIn: string | null; renaming: string | null },
): boolean {
  return (
    state.expanded.has(folder.id) ||
    state.focused === folder.id ||
    state.searching ||
    state.newFileIn === folder.id ||
    (state.renaming !== null && folder.filePaths.includes(state.renaming))
  );
}

const files = (n: number) => (n === 1 ? " file" : " files");

/** The number on a Folder's header and its title. */
export function folderCount(shown: number, total: number, countVisible: boolean): { count: number; title: string } {
  if (countVisible) return { count: shown, title: `${shown} visible of ${total}${files(total)}` };
  return { count: total, title: `${total}${files(total)}` };
}

/** A Folder of another Project shown in the current tab's Projects, with its own Project's name. */
export interface LinkedFolder {
  folder: FolderEntry;
  source: string;
}

/**
 * The tab's visible Folders split into its own (lying in its Projects) and
 * those linked in from elsewhere, each labelled with its own Project's name
 * or "Velmar"; with no Project in the tab nothing counts as linked.
 */
export function splitLinkedFolders<G extends FolderEntry & { projectId?: string | null }>(
  visible: readonly G[],
  projectIds: readonly string[],
  projects: readonly { id: string; name: string }[],
): { own: G[]; linked: (LinkedFolder & { folder: G })[] } {
  if (projectIds.length === 0) return { own: [...visible], linked: [] };
  const own: G[] = [];
  const linked: (LinkedFolder & { folder: G })[] = [];
  for (const folder of visible) {
    if (folder.projectId && projectIds.includes(folder.projectId)) own.push(folder);
    else linked.push({ folder, source: projects.find((project) => project.id === folder.projectId)?.name ?? "Velmar" });
  }
  return { own, linked };
}

/** Disconnected Folders: hidden while one Folder is focused; while searching, only those whose name matches. */
export function disconnectedShown(folders: readonly FolderEntry[], context: FolderContext, focused: string | null): FolderEntry[] {
  if (focused !== null) return [];
  return context.search === null ? [...folders] : folders.filter((folder) => folderNameMatches(folder, context));
}
