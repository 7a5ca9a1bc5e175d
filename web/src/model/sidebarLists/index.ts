// The sidebar's short lists: Recent, Pinned, Favorites, their selection and drop rules.
export { foldRecent, holdOrder, pushRecent, recentListed, type RecentFold, type RecentHiding } from "./recent";
export { clickSelection, type ClickModifiers, type ClickOutcome, type ListSelection } from "./selection";
export { dropIndex, indexInFullList, insertDropped, rowSide } from "./dropOrder";
export { draggedDocuments, folderDropIndex } from "./dragged";
export { adoptLegacyFavorites, ALL_SCOPE, toggleFavorite, toggleIn, type FavoritesByScope } from "./marks";
export { remapByScope, remapList } from "./pathLists";
export { dragLabelPosition, passesDragThreshold } from "./dragThreshold";
export {
  disconnectedShown, folderCount, folderExpanded, folderFilesShown, foldersShown, splitLinkedFolders, type FolderContext, type FolderEntry, type FolderFilters, type LinkedFolder,
} from "./foldersList";
export { layoutSections, SECTION_ORDER, sectionOrder, type SectionLayout } from "./sections";
export { addToToday, reorderToday, TODAY_COLLECTION_FILES, todayCollections, todayFiles, type TodayCollection } from "./today";
export { ALL_PROJECTS_TAB, AND_TAB, currentTab, followingTab, NO_PROJECT_TAB, sidebarTabs, steppedTab, type SidebarTab, type TabInput } from "./tabs";
export {
  fileManagerTree, filtersDiffer, filtersWithoutGone, savedSearchFields, folderFilterLabels, NO_FILTER_MATCHES, UNAVAILABLE_FOLDER, UNAVAILABLE_PROJECT, type FileManagerFilters,
} from "./fileManager";
export { effectiveSectionSettings, filterKeyOf, sectionSettingsFor, type SectionSettings, type SettingsByFilter } from "./sectionScopes";
export { mayMoveIntoProject, moveIntoProjectTarget, projectFileBlocks, type MoveIntoProjectInput, type ProjectFileBlocks, type ProjectFilesInput } from "./projectFiles";
export { linkedTreeItems, searchedLinkedItems, type LinkedTreeItem } from "./linkedTree";
