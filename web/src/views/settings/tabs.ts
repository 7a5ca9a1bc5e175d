// The dialog's tabs, their groups, which of them show, and moving between them by keyboard.

export type SettingsTabId =
  | "general" | "appearance" | "shortcuts" | "voice" | "data" | "privacy" | "cloud" | "calendar" | "socials" | "skool" | "license";
export type SettingsGroupId = "app" | "files" | "connections" | "about";

export const SETTINGS_GROUPS: readonly { id: SettingsGroupId; heading: string | null }[] = [
  { id: "app", heading: null },
  { id: "files", heading: "Files" },
  { id: "connections", heading: "Connections" },
  { id: "about", heading: null },
];

export const SETTINGS_TABS: readonly { id: SettingsTabId; label: string; group: SettingsGroupId }[] = [
  { id: "general", label: "General", group: "app" },
  { id: "appearance", label: "Appearance", group: "app" },
  { id: "shortcuts", label: "Shortcuts", group: "app" },
  { id: "voice", label: "Voice", group: "app" },
  { id: "data", label: "Data", group: "files" },
  { id: "privacy", label: "Privacy", group: "files" },
  { id: "cloud", label: "Cloud", group: "files" },
  { id: "calendar", label: "Calendar", group: "connections" },
  { id: "socials", label: "Socials", group: "connections" },
  { id: "skool", label: "Skool", group: "connections" },
  { id: "license", label: "License", group: "about" },
];

export interface TabVisibility {
  lockedFilesSupported: boolean;
  skoolEnabled: boolean;
}

export function visibleTabs(visibility: TabVisibility): SettingsTabId[] {
  return SETTINGS_TABS.filter(
    (tab) => (tab.id !== "privacy" || visibility.lockedFilesSupported) && (tab.id !== "skool" || visibility.skoolEnabled),
  ).map((tab) => tab.id);
}

export function isSettingsTab(value: unknown): value is SettingsTabId {
  return SETTINGS_TABS.some((tab) => tab.id === value);
}

/** The tab a key press in the tab list moves to: Up and Down wrap, Home and End jump; null for other keys. */
export function tabForKey(tabs: readonly SettingsTabId[], current: SettingsTabId, key: string): SettingsTabId | null {
  if (tabs.length === 0) return null;
  const at = Math.max(0, tabs.indexOf(current));
  switch (key) {
    case "ArrowDown": return tabs[(at + 1) % tabs.length]!;
    case "ArrowUp": return tabs[(at - 1 + tabs.length) % tabs.length]!;
    case "Home": return tabs[0]!;
    case "End": return tabs[tabs.length - 1]!;
    default: return null;
  }
}

/** A tab that cannot show (its tab is hidden) falls back to General. */
export function shownTab(tab: SettingsTabId, tabs: readonly SettingsTabId[]): SettingsTabId {
  return tabs.includes(tab) ? tab : "general";
}
