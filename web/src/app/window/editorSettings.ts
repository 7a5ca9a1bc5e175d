// The editor settings that a single selected Project may keep its own copy of.
import type { EditorProjectSettings } from "../../model/appState/types";

export type EditorSettingKey = keyof EditorProjectSettings;

/** Where each setting lives in the app state when no Project copy applies. */
export const EDITOR_SETTING_GLOBAL_KEYS: Record<EditorSettingKey, string> = {
  view: "editorView",
  showEmpty: "editorViewShowEmpty",
  grid: "editorViewGrid",
  gridColumns: "editorViewGridColumns",
  showOutline: "showOutline",
  canvasMode: "canvasMode",
  rawMode: "rawMarkdownMode",
  markdownColors: "markdownSyntaxColors",
  headingMarks: "showHeadingMarks",
};

export type EditorSettingsSource = {
  /** The app state's own keys (`editorView`, `showOutline`, …). */
  global: Readonly<Record<string, unknown>>;
  projectCopies: Readonly<Record<string, EditorProjectSettings>>;
  selectedProjectIds: readonly string[];
};

export type EditorSettingsInForce = { values: EditorProjectSettings; ownerProjectId: string | null };

function globalValues(global: Readonly<Record<string, unknown>>): EditorProjectSettings {
  const flag = (key: EditorSettingKey, fallback: boolean) => {
    const value = global[EDITOR_SETTING_GLOBAL_KEYS[key]];
    return typeof value === "boolean" ? value : fallback;
  };
  const view = global.editorView;
  const columns = global.editorViewGridColumns;
  return {
    view: view === "folder" || view === "project" ? view : "file",
    showEmpty: flag("showEmpty", false),
    grid: flag("grid", false),
    gridColumns: typeof columns === "number" ? columns : 0,
    showOutline: flag("showOutline", false),
    canvasMode: flag("canvasMode", false),
    rawMode: flag("rawMode", false),
    markdownColors: flag("markdownColors", true),
    headingMarks: flag("headingMarks", false),
  };
}

/** The Project whose copy applies: the one selected Project, when it has a copy. */
function owner({ projectCopies, selectedProjectIds }: EditorSettingsSource): string | null {
  const [only, ...rest] = selectedProjectIds;
  return only !== undefined && rest.length === 0 && Object.hasOwn(projectCopies, only) ? only : null;
}

export function editorSettingsInForce(source: EditorSettingsSource): EditorSettingsInForce {
  const ownerProjectId = owner(source);
  return { values: ownerProjectId ? { ...source.projectCopies[ownerProjectId]! } : globalValues(source.global), ownerProjectId };
}

export type EditorSettingsPatch = { global?: Record<string, unknown>; projectCopies?: Record<string, EditorProjectSettings> };

/** Writes one setting where it is read from: the Project's copy, or the app state's own key. */
export function editorSettingPatch<K extends EditorSettingKey>(source: EditorSettingsSource, key: K, value: EditorProjectSettings[K]): EditorSettingsPatch {
  const ownerProjectId = owner(source);
  if (ownerProjectId === null) return { global: { [EDITOR_SETTING_GLOBAL_KEYS[key]]: value } };
  return { projectCopies: { ...source.projectCopies, [ownerProjectId]: { ...source.projectCopies[ownerProjectId]!, [key]: value } } };
}

/**
 * Choosing the one selected Project copies the values in force into its own
 * settings; choosing all Projects drops that copy. Null when nothing changes.
 */
export function chooseEditorSettingsScope(source: EditorSettingsSource, scope: "all" | "project"): Record<string, EditorProjectSettings> | null {
  const [only, ...rest] = source.selectedProjectIds;
  if (only === undefined || rest.length > 0) return null;
  const hasCopy = Object.hasOwn(source.projectCopies, only);
  if (scope === "project") return hasCopy ? null : { ...source.projectCopies, [only]: editorSettingsInForce(source).values };
  if (!hasCopy) return null;
  const { [only]: _dropped, ...others } = source.projectCopies;
  return others;
}
