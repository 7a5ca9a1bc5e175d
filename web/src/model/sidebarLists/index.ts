// The sidebar's short lists: Recent, Pinned, Favorites, their selection and drop rules.
export { foldRecent, holdOrder, pushRecent, RECENT_FOLDED, RECENT_KEPT, RECENT_LISTED, recentListed, type RecentFold, type RecentHiding } from "./recent";
export { clickSelection, type ClickModifiers, type ClickOutcome, type ListSelection } from "./selection";
export { dropIndex, insertDropped } from "./dropOrder";
export { ALL_SCOPE, favoritesOf, toggleFavorite, toggleIn, type FavoritesByScope } from "./marks";
export { remapByScope, remapList } from "./pathLists";
export { DRAG_THRESHOLD_PX, dragLabelPosition, passesDragThreshold } from "./dragThreshold";
export { folderCount, folderExpanded, folderFilesShown, foldersShown, type FolderContext, type FolderEntry, type FolderFilters } from "./foldersList";
export { layoutSections, SECTION_ORDER, sectionOrder, type SectionLayout } from "./sections";
