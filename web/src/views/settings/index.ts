// The Settings dialog, loaded lazily by the frame.
export { SettingsDialog, type SettingsDialogProps, type SettingsTabRequest, type TransferState } from "./SettingsDialog";
export { nativeSettingsServices } from "./nativeServices";
export { isSettingsTab, type SettingsTabId } from "./tabs";
export type { SettingsServices } from "./services";
