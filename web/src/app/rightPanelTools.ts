// The right-panel tools the selected Projects use, read from the settings:
// the panel shows only these, and the keyboard steps only through these.
import type { ProjectRecord, RightPanelTab } from "../model/appState";
import { selectedProjectsTabs } from "../model/projectLayout";

/** Null while no Project is selected: every tool shows. */
export function rightPanelTools(settings: Readonly<Record<string, unknown>>): RightPanelTab[] | null {
  return selectedProjectsTabs(
    Array.isArray(settings.projects) ? (settings.projects as ProjectRecord[]) : [],
    Array.isArray(settings.activeProjectIds) ? (settings.activeProjectIds as string[]) : [],
  );
}
