// The frame's side of the embedded browser: its commands, the settings the
// core keeps, and addresses handed to the app from outside.
export { runBrowserCommand, type BrowserCommand, type BrowserCommandDeps } from "./browserCommands";
export { browserSettingsToSend, startBrowserSettingsSync, type BrowserSettingsClient, type BrowserSettingsSyncDeps } from "./settingsSync";
export { INCOMING_URL_EVENT, startIncomingUrls, type IncomingUrlsDeps } from "./incomingUrls";
export { CLOSED_BROWSER_SETTINGS, createBrowserSettingsOpening, type BrowserSettingsView } from "./settingsOpening";
