// The Markdown dialect of documents: reading into the visual editor, writing
// back, page markers, the outline and the raw-editing analysis.
export {
  analyzeMarkdownForEditor,
  extractMarkdownOutline,
  rawEditingCheck,
  requiresRawEditing,
  RAW_EDITING_REASONS,
  type MarkdownAnalysis,
  type MarkdownHeading,
  type MarkdownMarker,
  type MarkdownOutline,
  type RawEditingReason,
} from "./analysis";
export { detachMarkdownPage, insertMarkdownPage, moveRawUnpagedBundle, renameMarkdownPage, reorderMarkdownPages } from "./pageOperations";
export { markerComment, UNPAGED_NAME, UNPAGED_PREFIX_ID, type MarkerKind, type MarkerType } from "./pageMarkers";
export { markdownTokens, markdownToHtml, parseInertHtml, parseMarkdown, parseMarkdownSlice } from "./reader";
export { documentFromTokens } from "./tokenReader";
export { BLOCK_GROUP, forEachTopBlock, isBlockGroup, sliceWithoutGroups, topBlockCount, topBlocks, withoutGroups } from "./blockGroups";
export { markdownSerializer, serializeMarkdown } from "./writer";
export { IncrementalMarkdownWriter, INCREMENTAL_MIN_BLOCKS, writeMarkdown } from "./incremental";
export { isAllowedLinkAddress, isAllowedTableHtmlLink, LINK_SCHEMES, linkScheme } from "./linkSchemes";
