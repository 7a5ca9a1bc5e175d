export { parseActivationId, type FocusKind, type QuickActivation } from "./activationId";
export { QUICK_COMMANDS, type QuickCommand, type QuickCommandId } from "./commands";
export { contentSearchFolders, FOLDERS_PER_BATCH, inBatches } from "./contentFolders";
export { dataMatches, snippetAround, type Snippet } from "./dataMatch";
export { filePlace, libraryFiles, quickSearchLibrary, type LibraryFolder, type LibraryInput, type LibraryProject, type QuickSearchLibrary, type SearchedData } from "./library";
export { CONNECTED_ONLY_OPTION, NO_RESULTS, resultSections, type ContentsHit, type QuickSearchResults, type ResultItem, type ResultSection } from "./ranking";
export { displayName, isDocumentPath, queryTerms } from "./terms";
