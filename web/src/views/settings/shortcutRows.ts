// What the shortcuts editor shows: sections of editable actions, their
// chips and notes, and the fixed reference rows, all narrowed by the filter.
import {
  clashMessage,
  displayCombination,
  REFERENCE_SHORTCUTS,
  SHORTCUT_ACTIONS,
  SPECIAL_COMBINATIONS,
  type CustomBindings,
  type ShortcutAction,
  type ShortcutSection,
} from "../../stores/shortcuts";
import { currentBindings } from "../../stores/shortcuts";

export const EDITABLE_SECTIONS: readonly ShortcutSection[] = ["File", "Navigation", "Right panel", "View", "Browser", "App"];
export const REFERENCE_SECTIONS = [
  { title: "Fixed", section: "App" },
  { title: "Lists", section: "Lists" },
  { title: "Editor", section: "Editor" },
] as const;

export function actionSections(overrides: Readonly<CustomBindings>, filter: string): { section: ShortcutSection; actions: ShortcutAction[] }[] {
  const needle = filter.trim().toLowerCase();
  const keep = (action: ShortcutAction) =>
    needle === "" ||
    action.label.toLowerCase().includes(needle) ||
    currentBindings(overrides, action.id).some((combo) => displayCombination(combo).toLowerCase().includes(needle));
  return EDITABLE_SECTIONS.map((section) => ({ section, actions: SHORTCUT_ACTIONS.filter((a) => a.section === section && keep(a)) })).filter(
    (group) => group.actions.length > 0,
  );
}

export function referenceSections(filter: string) {
  const needle = filter.trim().toLowerCase();
  return REFERENCE_SECTIONS.map(({ title, section }) => ({
    title,
    rows: REFERENCE_SHORTCUTS.filter((row) => row.section === section && (needle === "" || row.label.toLowerCase().includes(needle) || row.keys.toLowerCase().includes(needle))),
  })).filter((group) => group.rows.length > 0);
}

export function isOverridden(overrides: Readonly<CustomBindings>, action: ShortcutAction): boolean {
  if (!Object.hasOwn(overrides, action.id)) return false;
  const list = overrides[action.id]!;
  return list.length !== action.defaults.length || list.some((combo, i) => combo !== action.defaults[i]);
}

export function resetTitle(action: ShortcutAction): string {
  return `Reset to ${action.defaults.length ? action.defaults.map(displayCombination).join(", ") : "None"}`;
}

/** What the system-wide hot keys report for each combination. */
export interface QuickSearchStatus {
  states: Readonly<Record<string, "needs-access" | "taken" | "unavailable">>;
  accessGranted: boolean;
}

export type GlobalNote = { text: string; grantAccess: boolean };

/** At most one note per combination of a system-wide action. */
export function globalNote(combo: string, status: QuickSearchStatus | null): GlobalNote | null {
  const display = displayCombination(combo);
  const state = status?.states[combo];
  const special = (SPECIAL_COMBINATIONS as readonly string[]).includes(combo);
  if (special && (state === "needs-access" || (state === undefined && status !== null && !status.accessGranted))) {
    return { text: `${display} needs Accessibility access for Velmar`, grantAccess: true };
  }
  if (state === "taken") return { text: `Another app already uses ${display}`, grantAccess: false };
  if (state === "unavailable") return { text: `Couldn't watch the keyboard for ${display}. Restart Velmar`, grantAccess: false };
  const clash = clashMessage(combo);
  return clash ? { text: clash, grantAccess: false } : null;
}
