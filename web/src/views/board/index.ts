export { BoardView } from "./BoardView";
export { BoardPicker, type BoardPickerEntry, type BoardPickerProps } from "./BoardPicker";
export { NameDialog, type NameDialogProps } from "./NameDialog";
export { cardDropIndex, shownCards, type CardFileData, type ShownCard } from "./boardCards";
export type { BoardViewProps } from "./boardTypes";
