// The panel's last word on its global combinations, read by every view that shows it.
import { createStateCell, type StateCell } from "../activation";

export interface QuickSearchStatus {
  /** Each configured combination that is not registered, with the panel's reason. */
  shortcuts: Readonly<Record<string, string>>;
  /** True only when the panel says so. */
  accessibility: boolean;
}

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

/** The status a payload carries; null for one that is not an object. */
export function asQuickSearchStatus(payload: unknown): QuickSearchStatus | null {
  if (!isObject(payload)) return null;
  const shortcuts: Record<string, string> = {};
  if (isObject(payload.shortcuts)) for (const [combo, state] of Object.entries(payload.shortcuts)) if (typeof state === "string") shortcuts[combo] = state;
  return { shortcuts, accessibility: payload.accessibility === true };
}

export class QuickSearchStatusStore {
  readonly cell: StateCell<QuickSearchStatus | null> = createStateCell<QuickSearchStatus | null>(null);

  /** A report of the panel replaces the status; anything but an object leaves it as it is. */
  apply(payload: unknown): void {
    const status = asQuickSearchStatus(payload);
    if (status) this.cell.update(() => status);
  }
}
