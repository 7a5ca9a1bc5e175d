export { CONTENTS_SEARCH_DELAY_MS, QUICK_SEARCH_EVENTS, QuickSearchSession, type QuickSearchCommands, type QuickSearchDeps } from "./session";
export { asQuickSearchStatus, QuickSearchStatusStore, type QuickSearchStatus } from "./status";
