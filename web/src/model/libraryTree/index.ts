// The library tree as the sidebar shows it, walks it and searches it.
export { isLockedDocument, isShownDocument, shownTree } from "./shownTree";
export { rowIndent, visibleRows, type NewFilePlace, type TreeRow } from "./visibleRows";
export { treeKeyAction, type TreeKeyAction } from "./treeKeys";
export { addRoots, findNode, insertAfter, keepOpenStateMeanwhile, keepRootsAddedMeanwhile, moveNode, removeNodes, setExpanded, withoutLibraryRowsMovedInside } from "./treeEdits";
export { rowWindow, scrollToShow, type RowWindow } from "./virtualWindow";
export { mergeSearchResults, SEARCH_FIELDS, searchFolders, searchLoadedDocuments, type SearchableData, type SearchField, type SearchResult } from "./search";
export { canvasDocuments, completeTree, isCanvasDocument, REFERENCING_KEYS, referencedDocuments, treePaths } from "./completeTree";
export { renamedFileName, renameFieldValue } from "./renameName";
