// The left sidebar's services: tree presses, folders, marks, search and dragging.
export { DRAFT_BEFORE_MOVE, DRAFT_BEFORE_RENAME, READ_FOLDER_FAILED, REMOVE_UNSAVED, SidebarController, type SidebarClient, type SidebarDeps } from "./sidebarController";
export { realTimers, SEARCH_DELAY_MS, SidebarSearch, type SearchBackend, type SearchState, type SearchTimers } from "./sidebarSearch";
export { TreeDrag, type DragKind, type DragRelease, type DropTarget, type Point, type ReorderList, type RowMark, type TreeDragState } from "./treeDrag";
export { MOVE_FAILED, MOVE_TAKEN, moveDocumentToFolder, moveFailure, relocateDocument, remappedSidebarKeys, RENAME_FAILED, RESOURCES_MOVE_TOGETHER, ResourcesMoveTogether } from "./moveDocument";
export { nativeSidebarClient } from "./nativeSidebarClient";
export { HEADER_CLICK_DELAY_MS, HeaderClicks } from "./headerClicks";
export { TodayList, type TodayDeps } from "./todayList";
export { HOVER_SWITCH_MS, HoverSwitch } from "./hoverSwitch";
