export { basename, isSameOrUnder, joinPath, parentPath, remapUnder, uniquePaths } from "../../platform/paths";
export { bareName, DEFAULT_FOLDER_SEPARATOR, folderNameFor, folderSeparatorOf, nameFromFolderName, type FolderOwnerKind, type FolderSeparator } from "./folderNames";
export {
  BACKLOG_FOLDER,
  INBOX_FOLDER,
  linksOf,
  newProject,
  PROJECT_COLORS,
  projectRightPanelTabs,
  selectedProjectsTabs,
  type Group,
  type LinkTarget,
  type Project,
} from "./records";
export { coveringProjects, documentProjectIds, isExternal, layoutRoots, physicalProject, physicalProjectOfTarget, projectIndex, type ProjectIndex } from "./owners";
export { addProjectLink, removeLinksUnder, withoutRedundantLinks } from "./links";
export { filterGroups, filterTree, isVisible, visibilityFilter, visibilityModeOf, type VisibilityFilter, type VisibilityMode } from "./visibility";
export { organizePlan, type GroupMove, type OrganizeInput, type OrganizePlan, type ProjectChoice } from "./organize";
export { inboxFiles, sortBySavedOrder } from "./inbox";
export { withArrivedDocuments } from "./arrivedDocuments";
export { trayLists, type TrayInput, type TrayLists } from "./trayLists";
export { folderColor } from "./folderColor";
export { normalizeRemaps, remapAppState, remapOne, type PathRemap } from "./reconcile/remap";
export { countBodyReferences, isBodyReference, remapDocumentResources, type DocumentRemap } from "./reconcile/documentRemap";
export {
  adoptionNotice, duplicatedIds, isTolerableIssue, parseMarkerScan, validScannedLocations, UNMANAGED_ENTRY,
  type MarkerScan, type ReconciliationNotice, type ScanIssue, type ScannedEntry,
} from "./reconcile/markers";
export { reconcileMarkerScan, type MarkerReconciliation } from "./reconcile/startupReconcile";
export {
  checkRuntimeLayout, createFolderInLayout, createProjectInLayout, ProjectLayoutLifecycleError,
  type CheckedLayout, type LifecycleErrorCode, type NewFolderInput, type NewProjectInput,
} from "./lifecycle";
