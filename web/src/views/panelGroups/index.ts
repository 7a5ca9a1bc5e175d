// The right panel's Folder and Project views: one group of items per file.
export { RightPanelViewGroups, default } from "./RightPanelViewGroups";
export { groupPlaceholderHeight, initiallyDrawn, reorderedIds, type GroupArea } from "./groupLayout";
export type * from "./types";
