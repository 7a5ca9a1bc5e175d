// Changes to the user's shortcut overrides. The map holds only real changes:
// an action whose list equals its defaults has no entry; an empty list means
// the action has no shortcut.
import type { CustomBindings } from "./bindings";
import { shortcutAction } from "./registry";

const defaultsOf = (actionId: string): readonly string[] => shortcutAction(actionId)?.defaults ?? [];

export function currentBindings(overrides: Readonly<CustomBindings>, actionId: string): string[] {
  return [...(Object.hasOwn(overrides, actionId) ? overrides[actionId]! : defaultsOf(actionId))];
}

/** Stores a list for an action: empty slots dropped, repeats removed (the first kept), defaults removed. */
export function withBindings(overrides: Readonly<CustomBindings>, actionId: string, list: readonly (string | null | undefined)[]): CustomBindings {
  const clean = [...new Set(list.filter((combo): combo is string => typeof combo === "string" && combo !== ""))];
  const defaults = defaultsOf(actionId);
  const next = { ...overrides };
  if (clean.length === defaults.length && clean.every((combo, i) => combo === defaults[i])) delete next[actionId];
  else next[actionId] = clean;
  return next;
}

/** Puts a combination into a slot; the slot equal to the list's length adds one. */
export function withCombination(overrides: Readonly<CustomBindings>, actionId: string, slot: number, combination: string): CustomBindings {
  const list: (string | null)[] = currentBindings(overrides, actionId);
  list[slot] = combination;
  return withBindings(overrides, actionId, list);
}

export function withoutSlot(overrides: Readonly<CustomBindings>, actionId: string, slot: number): CustomBindings {
  const list: (string | null)[] = currentBindings(overrides, actionId);
  list[slot] = null;
  return withBindings(overrides, actionId, list);
}

/** The conflict's Replace: the other action loses the combination, then the target slot takes it. */
export function replacingConflict(
  overrides: Readonly<CustomBindings>,
  conflict: { otherId: string; actionId: string; slot: number; combination: string },
): CustomBindings {
  const freed = withBindings(overrides, conflict.otherId, currentBindings(overrides, conflict.otherId).filter((combo) => combo !== conflict.combination));
  return withCombination(freed, conflict.actionId, conflict.slot, conflict.combination);
}

export function withoutOverride(overrides: Readonly<CustomBindings>, actionId: string): CustomBindings {
  const next = { ...overrides };
  delete next[actionId];
  return next;
}
