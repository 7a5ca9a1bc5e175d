// One `AppHistory` per page, sharing the page's `NoticeCenter`; each data owner plugs in its undo with
// `history.handle(kind, …)`; `createEditHistoryRouter(...).install()` routes Ctrl+Z.
export { AppHistory, HISTORY_LIMIT, PENDING_WAIT_MS, type AppHistoryOptions, type HistoryPorts, type HistoryState, type ItemGone, type RedoMoveOutcome, type RedoPorts, type UndoHandler, type UndoOutcome } from "./appHistory";
export { createEditHistoryRouter, MENU_ECHO_MS, type EditDirection, type EditHistoryRouter, type EditHistoryRouterOptions } from "./editHistoryRouting";
export { undoListChange } from "./listEntries";
export * from "./entries";
