export { LibraryContextMenu } from "./LibraryContextMenu";
export { PlannerContextMenu } from "./PlannerContextMenu";
export { createMenuActions, notAvailable, type MenuActionDeps } from "./defaultActions";
export type { MenuActions } from "./actions";
export type { LibraryFacts, MenuOffers } from "./facts";
export { libraryFacts, type MenuSituation } from "./stateFacts";
export type { LibraryTarget, PlannerTarget, FileRowList } from "./targets";
