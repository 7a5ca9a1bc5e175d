// Each sidebar section's settings per Project selection ("scope"): stored by
// the selection's key, Pinned shared by every scope.
import type { SidebarSectionFlags, SidebarSectionName } from "../appState";
import { ALL_SCOPE as ALL_PROJECTS_FILTER } from "./marks";
import { SECTION_ORDER as SECTION_IDS } from "./sections";

export type SectionSettings = Record<SidebarSectionName, SidebarSectionFlags>;
export type SettingsByFilter = Readonly<Record<string, Partial<Record<SidebarSectionName, SidebarSectionFlags>>>>;

/** The key of a Project selection: the sorted ids joined by "+", or the all-Projects key. */
export function filterKeyOf(projectIds: readonly string[]): string {
  return projectIds.length === 0 ? ALL_PROJECTS_FILTER : [...projectIds].sort().join("+");
}

export function sectionSettingsFor(settingsByFilter: SettingsByFilter, filterKey: string, defaults: SectionSettings): SectionSettings {
  const stored = settingsByFilter[filterKey] ?? {};
  return Object.fromEntries(SECTION_IDS.map((id) => [id, { ...defaults[id], ...stored[id] }])) as SectionSettings;
}

/** Pins are global; every other section follows the first filter that enables it. */
export function effectiveSectionSettings(settingsByFilter: SettingsByFilter, filterKeys: readonly string[], defaults: SectionSettings): SectionSettings {
  const pinned = sectionSettingsFor(settingsByFilter, ALL_PROJECTS_FILTER, defaults).pinned;
  if (filterKeys.length === 0) return { ...defaults, pinned };
  const perFilter = filterKeys.map((key) => sectionSettingsFor(settingsByFilter, key, defaults));
  const result = { pinned } as SectionSettings;
  for (const id of SECTION_IDS) {
    if (id === "pinned") continue;
    result[id] = (perFilter.find((settings) => settings[id].enabled === true) ?? perFilter[0]!)[id];
  }
  return result;
}

