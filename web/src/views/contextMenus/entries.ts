// The shape of a menu as data: what each row shows and which call it makes.
import type { AtCall, MenuCall, TextCall } from "./actions";

/** Whether choosing keeps the menu open: never, always, or while Command (Control) is held. */
export type KeepOpen = "never" | "always" | "withCommand";

export interface ItemEntry {
  kind: "item";
  label: string;
  call: MenuCall;
  hint?: string;
  title?: string;
  /** Present on checkable items: whether the check mark shows. */
  checked?: boolean;
  disabled?: boolean;
  keepOpen?: KeepOpen;
}

export interface SubmenuEntry {
  kind: "submenu";
  label: string;
  entries: MenuEntry[];
  hint?: string;
}

/** A line of text where a list is empty ("No projects yet"). */
export interface NoteEntry {
  kind: "note";
  label: string;
}

/** A text field that sends what was typed on Enter (the new-Folder field). */
export interface FieldEntry {
  kind: "field";
  label: string;
  placeholder: string;
  submit: TextCall;
  /** A typed time: the field previews the time it names (weeks start on `firstDay`). */
  timePreview?: { firstDay: number };
}

/** A month of days and the chosen day's quarter hours; choosing a time sends it. */
export interface CalendarEntry {
  kind: "calendar";
  label: string;
  firstDay: number;
  choose: AtCall;
}

/** A date (no earlier than today) and a time of day with "Set". */
export interface DateTimeEntry {
  kind: "dateTime";
  label: string;
  choose: AtCall;
}

/** A field that narrows the entries after it; the menu's host keeps its text. */
export interface FilterEntry {
  kind: "filter";
  /** Which of the host's filters this field edits. */
  name: string;
  label: string;
  placeholder: string;
  value: string;
}

export interface Swatch {
  color: string | null;
  label: string;
  current: boolean;
  call: MenuCall;
}

/** A row of colour swatches, with an optional custom colour input. */
export interface SwatchesEntry {
  kind: "swatches";
  label: string;
  swatches: Swatch[];
  custom?: { label: string; value: string; submit: TextCall };
}

export type MenuEntry = ItemEntry | SubmenuEntry | NoteEntry | FieldEntry | FilterEntry | SwatchesEntry | CalendarEntry | DateTimeEntry | { kind: "separator" };

export interface MenuModel {
  /** The menu's accessible name. */
  label: string;
  entries: MenuEntry[];
}

export const SEPARATOR: MenuEntry = { kind: "separator" };

export function item(label: string, call: MenuCall, extra: Omit<ItemEntry, "kind" | "label" | "call"> = {}): ItemEntry {
  return { kind: "item", label, call, ...extra };
}

export function submenu(label: string, entries: MenuEntry[], hint?: string): SubmenuEntry {
  return hint === undefined ? { kind: "submenu", label, entries } : { kind: "submenu", label, entries, hint };
}

export function field(label: string, placeholder: string, submit: TextCall, extra: Pick<FieldEntry, "timePreview"> = {}): FieldEntry {
  return { kind: "field", label, placeholder, submit, ...extra };
}

export function calendar(label: string, firstDay: number, choose: AtCall): CalendarEntry {
  return { kind: "calendar", label, firstDay, choose };
}

export function dateTime(label: string, choose: AtCall): DateTimeEntry {
  return { kind: "dateTime", label, choose };
}

export function note(label: string): NoteEntry {
  return { kind: "note", label };
}

/** Entries with conditions: falsy parts drop out, so a menu reads as its list of rows. */
export function rows(...parts: (MenuEntry | MenuEntry[] | false | null | undefined)[]): MenuEntry[] {
  return parts.flatMap((part) => (part ? (Array.isArray(part) ? part : [part]) : []));
}
