// The editor settings in force come from the saved state's own keys or a
// Project's copy; these two functions read them from, and write them back
// to, the frame's data.
import type { EditorProjectSettings } from "../model/appState/types";
import { editorSettingPatch, type EditorSettingKey, type EditorSettingsSource } from "./window";
import type { FrameData } from "./applyLoadedState";

/** No Project selection exists yet, so the app state's own keys apply. */
export function editorSettingsSource(data: FrameData): EditorSettingsSource {
  const copies = data.editorProjectSettings;
  return {
    global: data,
    projectCopies: copies && typeof copies === "object" ? (copies as Record<string, EditorProjectSettings>) : {},
    selectedProjectIds: [],
  };
}

export function editorSettingData<K extends EditorSettingKey>(source: EditorSettingsSource, key: K, value: EditorProjectSettings[K]): FrameData {
  const patch = editorSettingPatch(source, key, value);
  return { ...patch.global, ...(patch.projectCopies ? { editorProjectSettings: patch.projectCopies } : {}) };
}
