// The frame's part in the settings: which tab was asked for, and the saved
// shortcut overrides put in force as soon as they change.
import { shortcutBindings as defaultBindings, type ShortcutBindings } from "../stores/shortcuts";
import type { FrameData } from "./applyLoadedState";

/** Open or closed, and the last tab asked for; the counter tells a new request for the same tab apart. */
export interface SettingsRequest {
  open: boolean;
  tab: string | null;
  counter: number;
}

export const CLOSED_SETTINGS: SettingsRequest = { open: false, tab: null, counter: 0 };

export function requestSettings(current: SettingsRequest, tab: string | null): SettingsRequest {
  return { open: true, tab, counter: current.counter + 1 };
}

/** Applies `keybindingOverrides` now and after every change of it. */
export function bindShortcutOverrides(
  settings: { get(): FrameData; subscribe(listener: () => void): () => void },
  bindings: Pick<ShortcutBindings, "setCustomBindings"> = defaultBindings,
): () => void {
  let applied: unknown = Symbol("none");
  const apply = () => {
    const overrides = settings.get().keybindingOverrides;
    if (overrides === applied) return;
    applied = overrides;
    bindings.setCustomBindings(typeof overrides === "object" && overrides !== null ? (overrides as Record<string, unknown>) : {});
  };
  apply();
  return settings.subscribe(apply);
}
