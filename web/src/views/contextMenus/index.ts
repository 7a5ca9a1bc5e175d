export { LibraryContextMenu } from "./LibraryContextMenu";
export { PlannerContextMenu } from "./PlannerContextMenu";
export { createMenuActions, notAvailable, TIME_TEXT_HELP, type AlarmMenuDeps, type MenuActionDeps } from "./defaultActions";
export type { MenuActions } from "./actions";
export type { LibraryFacts, MenuOffers } from "./facts";
export { doneFilesIn, libraryFacts, type MenuSituation } from "./stateFacts";
export type { LibraryTarget, PlannerTarget, FileRowList } from "./targets";
