export * from "../resources/itemTypes";
export { newlyTrashed, purgedFromTrash, purgeItems, restoreItems, trashItems, type Trashed } from "./trash";
export { applyOrder, keepKindSlots, moveInOrder, moveShownItem, nextVisibleTab, orderRecord, reorderSubset } from "./order";
export { cleanGroups, dropMode, groupItemWith, groupOf, isGrouped, moveBlock, moveGroup, moveWithinOrder, newGroupId, nonSplittingIndex, settleGroupAfterMove, type DropMode } from "./groups";
export {
  countLabel,
  DEFAULT_TIMESTAMP_MODES,
  groupClasses,
  itemKey,
  LIST_OF_KIND,
  LIST_TITLES,
  otherFilesItems,
  sectionsOf,
  shownItems,
  type OtherFileBlock,
  type OtherFileEntry,
  type ShownOptions,
  type TimestampMode,
} from "./shown";
export { formOneGroup, groupItems, namedGroups, removeFromGroup, ungroupItems } from "./groupEdits";
export { nextItemColor, sectionColorAt } from "./color";
export { existingOverviewFile, overviewFilePath } from "./overview";
export { formatSubtitleNote, noteEditorHeight } from "./noteText";
export {
  bringInHidden,
  columnLayout,
  columnsForWidth,
  dropIndexByMiddle,
  isPanelArea,
  MIN_COLUMN_WIDTH,
  oneColumnActive,
  PANEL_AREAS,
  TAB_TITLES,
  reorderTabs,
  type ColumnInput,
  type ColumnLayout,
  type PanelArea,
  type PanelTab,
  type PlainColumn,
} from "./columns";
export { AUTOSCROLL_EDGE, AUTOSCROLL_STEP, autoScrollStep, DRAG_THRESHOLDS, dragStarted, type DragSubject } from "./dragThresholds";
export {
  confirmDeleteOne,
  confirmEmptyArea,
  confirmEmptyTrash,
  emptyTrashText,
  RESOURCE_TRASH_HINT,
  trashDialogTitle,
  trashRowLabel,
  trashSubtitle,
  type Confirmation,
} from "./trashTexts";
export { dropIntoSection, dropItem } from "./dropItem";
export { dayKey, PIN_KEYS, pinKeys, pinnedEntries, SNOOZE_DAYS, snoozedUntil, snoozeLabel, togglePin, withoutPin, withSnooze, type PinnedEntry, type PinRef } from "./pins";
export { addedIntoGroup, addedToGroupToast, arranged, arrangementOf, groupNameToast, isRearranged, rearrangedToast, sameArrangement, type Arrangement, type Placed } from "./arrangement";
export { followItemMove, forgetDeletedItems } from "./itemReferences";
export { rememberCollectionFile, type CollectionFiles } from "./collectionFiles";
