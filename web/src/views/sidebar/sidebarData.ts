// What the sidebar reads from the saved settings and the loaded documents.
import type { SidebarSectionFlags, SidebarSectionName } from "../../model/appState";
import {
  ALL_SCOPE, effectiveSectionSettings, filterKeyOf, layoutSections, recentListed, SECTION_ORDER, sectionOrder, splitLinkedFolders, type FolderContext, type FolderEntry, type SectionLayout,
  type SettingsByFilter,
} from "../../model/sidebarLists";
import { filterGroups, type Group, type Project, type VisibilityFilter } from "../../model/projectLayout";
import { isSameOrUnder, joinPath } from "../../platform/paths";

type Settings = Readonly<Record<string, unknown>>;

export const strings = (value: unknown): string[] => (Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === "string") : []);

export function folderEntries(settings: Settings): FolderEntry[] {
  const groups = Array.isArray(settings.fileGroups) ? (settings.fileGroups as Record<string, unknown>[]) : [];
  return groups
    .filter((group) => typeof group?.id === "string")
    .map((group) => ({
      id: group.id as string,
      name: typeof group.name === "string" ? group.name : "",
      filePaths: strings(group.filePaths),
      ...(typeof group.color === "string" && group.color !== "" ? { color: group.color } : {}),
    }));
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
  renaming: string | null = null,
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
    renaming,
    search,
  };
}

const SECTION_DEFAULTS = Object.fromEntries(SECTION_ORDER.map((id) => [id, { enabled: true, atTop: false }])) as Record<SidebarSectionName, SidebarSectionFlags>;

/** The key the sections' settings of a tab's Projects are saved under. */
export const sectionScopeKey = (projectIds: readonly string[]) => filterKeyOf(projectIds);

/**
 * Each section's flags for the tab's Projects: every section shown, below the
 * Folders list, unless the settings say otherwise; Pinned is the same everywhere.
 */
export function sectionFlags(settings: Settings, projectIds: readonly string[]): Record<SidebarSectionName, SidebarSectionFlags> {
  const saved = (settings.sidebarSections ?? {}) as SettingsByFilter;
  return effectiveSectionSettings(saved, projectIds.length === 0 ? [ALL_SCOPE] : [sectionScopeKey(projectIds)], SECTION_DEFAULTS);
}

export function sectionLayout(settings: Settings, projectIds: readonly string[] = []): SectionLayout {
  return layoutSections(sectionOrder(settings.sidebarSectionOrder), sectionFlags(settings, projectIds));
}

export interface SidebarLists {
  pinned: string[];
  favorites: string[];
  next: string[];
  recent: string[];
}

/** The documents of each list; a list hides another's documents only while that list is shown. */
export function sidebarLists(settings: Settings, enabled: ReadonlySet<SidebarSectionName>): SidebarLists {
  const pinned = strings(settings.pinnedFiles);
  const favorites = strings((settings.favoritesByScope as Record<string, unknown> | undefined)?.[ALL_SCOPE]);
  const nextAll = strings(settings.nextFiles);
  const hiding = (flag: string, section: SidebarSectionName, paths: string[]) =>
    settings[flag] === true && enabled.has(section) ? new Set(paths) : undefined;
  const favoritesHiddenFromNext = hiding("nextHideFavorites", "favorites", favorites);
  const library = typeof settings.homeFolder === "string" && settings.homeFolder !== "" ? settings.homeFolder : null;
  const inboxList = new Set([...strings(settings.inboxOrder), ...strings(settings.inboxLinks)]);
  const inbox = settings.recentHideInbox === true
    ? (path: string) => inboxList.has(path) || (library !== null && isSameOrUnder(path, joinPath(library, "Inbox")))
    : undefined;
  return {
    pinned,
    favorites,
    next: nextAll.filter((path) => !favoritesHiddenFromNext?.has(path)),
    recent: recentListed(strings(settings.recentFiles), {
      favorites: hiding("recentHideFavorites", "favorites", favorites),
      pinned: hiding("recentHidePinned", "pinned", pinned),
      next: hiding("recentHideNext", "next", nextAll),
      inbox,
    }),
  };
}

/**
 * The Folders the list shows: the tab's own and those its Projects link to
 * from other Projects; while a search runs, every Folder, so matches outside
 * the tab show too.
 */
export function sidebarFolders(settings: Settings, scope: VisibilityFilter, tabProjectIds: readonly string[], searching: boolean) {
  const groups = (Array.isArray(settings.fileGroups) ? settings.fileGroups : []) as Group[];
  if (searching) return { folders: folderEntries({ fileGroups: groups }), linked: [] };
  const split = splitLinkedFolders(filterGroups(groups, scope), tabProjectIds, (Array.isArray(settings.projects) ? settings.projects : []) as Project[]);
  return {
    folders: folderEntries({ fileGroups: split.own }),
    linked: split.linked.map(({ folder, source }) => ({ folder: folderEntries({ fileGroups: [folder] })[0]!, source })),
  };
}
