// The choice of an installed application in Settings (the outside browser,
// the music player): the desktop's default first, then what is installed,
// and a saved choice that is not among them kept selectable.
import type { InstalledApp } from "../../platform/native/installedApps";

/**
 * `installed` is null until the list has loaded; a saved id is then shown as
 * itself, and afterwards as "{id} (not installed)" when the list lacks it.
 */
export function installedAppChoices(defaultLabel: string, installed: readonly InstalledApp[] | null, saved: string): { value: string; label: string }[] {
  const choices = [{ value: "", label: defaultLabel }, ...(installed ?? []).map((app) => ({ value: app.id, label: app.name || app.id }))];
  if (saved !== "" && !choices.some((choice) => choice.value === saved)) choices.push({ value: saved, label: installed === null ? saved : `${saved} (not installed)` });
  return choices;
}
