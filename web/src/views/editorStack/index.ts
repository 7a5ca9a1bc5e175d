// The editor stack: several files of one scope as one scroll of editors.
export { EditorStackView, default } from "./EditorStackView";
export { CONFLICT_NOTICE, LOAD_ERROR_NOTICE, SAVE_ERROR_NOTICE } from "./StackBlock";
export { estimateBodyHeight, placeholderHeight, RememberedHeights } from "./blockHeights";
export type { EditorStackActions, EditorStackViewProps, StackRepository } from "./types";
