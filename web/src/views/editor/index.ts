// The Markdown editor component and what a host may use beside it.
export {
  MarkdownEditor,
  OUTLINE_DELAY_MS,
  RAW_EDITING_NOTICE,
  type MarkdownEditorHandle,
  type MarkdownEditorProps,
} from "./MarkdownEditor";
export { RAW_RECHECK_MS, type ValueMark } from "./editingMode";
export { useValueMark } from "./valueMark";
export { documentSchema } from "./documentExtensions";
export {
  analyzeMarkdownForEditor,
  detachMarkdownPage,
  extractMarkdownOutline,
  moveRawUnpagedBundle,
  renameMarkdownPage,
  requiresRawEditing,
  type MarkdownHeading,
  type MarkdownMarker,
} from "../../model/markdown";
