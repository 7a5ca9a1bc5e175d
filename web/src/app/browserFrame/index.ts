// The frame's side of the embedded browser: its commands, the settings the
// core keeps, addresses handed to the app from outside, and what the page
// asks of the workspace.
export { runBrowserCommand, type BrowserCommand, type BrowserCommandDeps } from "./browserCommands";
export { browserSettingsToSend, startBrowserSettingsSync, type BrowserSettingsClient, type BrowserSettingsSyncDeps } from "./settingsSync";
export { INCOMING_URL_EVENT, startIncomingUrls, type IncomingUrlsDeps } from "./incomingUrls";
export { CLOSED_BROWSER_SETTINGS, createBrowserSettingsOpening, type BrowserSettingsView } from "./settingsOpening";
export {
  ADDED_TO_DOCUMENT, ADDED_TO_NOTES, ADDED_TO_QUICK_LINKS, ADDED_TO_RESOURCES, ADDED_TO_TASKS, ALREADY_IN_RESOURCES, CLIP_FAILED, OPEN_A_FILE_FOR_CLIPS,
  OPEN_A_FILE_FOR_RESOURCES, QUICK_LINKS_FULL, REMOVED_FROM_QUICK_LINKS, handleAddResource, handleClip, handleProjectPageToggle, handleQuickLinkToggle,
  type BrowserPageRequestDeps, type PageClip,
} from "./pageRequests";
export { PAGES_READ_FAILED, PAGES_SAVE_FAILED, startProjectPagesSync, type PagesProject, type ProjectPagesSyncDeps } from "./projectPagesSync";
export { autoLoadLinksFor, createPageFollowing, documentHoldsPage, followCandidates, type AutoLoadLink, type FollowCandidate, type PageFollowingDeps } from "./pageFollowing";
export { focusProjectFromPage, type ProjectFocusDeps } from "./projectFocus";
export { firstAutoLoadSite, startAutoLoadOpening, type AutoLoadOpeningDeps } from "./autoLoadOpening";
