// The editor settings in force come from the saved state's own keys or the
// copy kept by the one selected Project; these functions read them from, and
// write them back to, the frame's data.
import type { EditorProjectSettings } from "../model/appState/types";
import { chooseEditorSettingsScope, editorSettingPatch, type EditorSettingKey, type EditorSettingsSource } from "./window";
import type { FrameData } from "./applyLoadedState";

type ProjectFields = { id?: unknown; name?: unknown };
const projectsOf = (data: FrameData) => (Array.isArray(data.projects) ? (data.projects as ProjectFields[]) : []);

/** The saved keys, the Projects' copies and the selected Projects that still exist. */
export function editorSettingsSource(data: FrameData): EditorSettingsSource {
  const copies = data.editorProjectSettings;
  const known = new Set(projectsOf(data).map((project) => project.id));
  const selected = Array.isArray(data.activeProjectIds) ? data.activeProjectIds.filter((id): id is string => typeof id === "string" && known.has(id)) : [];
  return {
    global: data,
    projectCopies: copies && typeof copies === "object" ? (copies as Record<string, EditorProjectSettings>) : {},
    selectedProjectIds: selected,
  };
}

/** The one selected Project the settings may be kept for, with whether it keeps them already; null unless exactly one is selected. */
export function editorSettingsProject(source: EditorSettingsSource, data: FrameData): { name: string; ownCopy: boolean } | null {
  if (source.selectedProjectIds.length !== 1) return null;
  const id = source.selectedProjectIds[0]!;
  const project = projectsOf(data).find((candidate) => candidate.id === id);
  return { name: typeof project?.name === "string" ? project.name : "", ownCopy: Object.hasOwn(source.projectCopies, id) };
}

export function editorSettingData<K extends EditorSettingKey>(source: EditorSettingsSource, key: K, value: EditorProjectSettings[K]): FrameData {
  const patch = editorSettingPatch(source, key, value);
  return { ...patch.global, ...(patch.projectCopies ? { editorProjectSettings: patch.projectCopies } : {}) };
}

/** The change "Settings for" makes: the Project's own copy taken or dropped; null when nothing changes. */
export function editorScopeData(source: EditorSettingsSource, scope: "all" | "project"): FrameData | null {
  const copies = chooseEditorSettingsScope(source, scope);
  return copies === null ? null : { editorProjectSettings: copies };
}
