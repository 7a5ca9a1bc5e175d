// The right side panel: notes, tasks and resources of the open document.
export { SidePanel, panelAcceptsDrops, type ItemsChange, type PanelKeys, type SidePanelProps } from "./SidePanel";
export { sidePanelSettingsFrom, SIDE_PANEL_DEFAULTS, type SidePanelSettings } from "./settings";
export { NoteDraftSaver, NOTE_AUTOSAVE_MS, type SaverClock } from "./noteDraftSaver";
export { addNote, addResource, addTask, type ItemsPatch } from "./itemChanges";
export type { PickedResource, ResourceBrowser } from "./ResourceAddForm";
export type { AutoLoadFlag, OpenTarget } from "./itemMenu";
