// The planner's settings from the frame's saved keys. A key that is missing
// or unusable reads as the app state's own default, the same value a fresh
// install saves, so the view and the settings never disagree about it.
import { KEY_REPAIRS } from "../../model/appState";
import type { PlannerSettingKey, PlannerSettingValues } from "../../views/planner";

// Every setting the view takes; the type check keeps the list complete.
const KEYS = Object.keys({
  plannerShowAllProjects: true, showDayNumbers: true, focusMode: true, hiddenPlannerDays: true, plannerAtBottom: true, firstDay: true,
  calendarMode: true, plannerDropDefault: true, calendarEnabled: true, twoWeekView: true, showHourView: true, plannerHourAutoFit: true,
  plannerHourStart: true, plannerHourEnd: true, filesAtBottom: true, collectionsAtBottom: true, dimPastEvents: true, eventCreateMode: true,
  selectedCalendarIds: true,
} satisfies Record<PlannerSettingKey, true>) as PlannerSettingKey[];

export function plannerSettingValues(settings: Readonly<Record<string, unknown>>): PlannerSettingValues {
  return Object.fromEntries(KEYS.map((key) => [key, KEY_REPAIRS[key](settings[key])])) as unknown as PlannerSettingValues;
}
