// The user's bindings over the registry: lookups, conflicts, and what the native side needs.
import { nativeClient } from "../../platform/native";
import { listenNativeEvent, type StopListening } from "../../platform/nativeEvents";
import { isShell } from "../../platform/shell";
import { acceleratorForm, combinationFromEvent, displayCombination, isValidCombination, type KeyPress } from "./combination";
import { contextsOverlap, FIXED_BROWSER_BINDINGS, FIXED_MENU_BINDINGS, SHORTCUT_ACTIONS, shortcutAction } from "./registry";

export const MAX_BINDINGS_PER_ACTION = 4;
export type CustomBindings = Record<string, string[]>;

export interface BrowserKeymapEntry {
  combo: string;
  action: string;
  local: boolean;
}

/** Valid combinations only, without repeats, at most four per action. */
export function sanitizeBindings(map: Readonly<Record<string, unknown>>): CustomBindings {
  const clean: CustomBindings = {};
  for (const [id, list] of Object.entries(map)) {
    if (!Array.isArray(list)) continue;
    clean[id] = [...new Set(list.filter(isValidCombination))].slice(0, MAX_BINDINGS_PER_ACTION);
  }
  return clean;
}

export class ShortcutBindings {
  #custom: CustomBindings = {};
  #recording = false;
  #subscribers = new Set<() => void>();

  setCustomBindings(map: Readonly<Record<string, unknown>>): void {
    this.#custom = sanitizeBindings(map);
    for (const notify of this.#subscribers) notify();
  }

  subscribe(listener: () => void): () => void {
    this.#subscribers.add(listener);
    return () => this.#subscribers.delete(listener);
  }

  get customBindings(): Readonly<CustomBindings> {
    return this.#custom;
  }

  get recording(): boolean {
    return this.#recording;
  }

  bindingsOf(actionId: string, custom: Readonly<CustomBindings> = this.#custom): string[] {
    return Object.hasOwn(custom, actionId) ? custom[actionId]! : (shortcutAction(actionId)?.defaults ?? []);
  }

  isDefaultBinding(actionId: string): boolean {
    if (!Object.hasOwn(this.#custom, actionId)) return true;
    const defaults = shortcutAction(actionId)?.defaults ?? [];
    const custom = this.#custom[actionId]!;
    return custom.length === defaults.length && custom.every((combo, i) => combo === defaults[i]);
  }

  matchesAction(event: KeyPress, actionId: string): boolean {
    if (this.#recording) return false;
    const combo = combinationFromEvent(event);
    return combo !== null && this.bindingsOf(actionId).includes(combo);
  }

  displayBinding(actionId: string): string {
    const first = this.bindingsOf(actionId)[0];
    return first ? displayCombination(first) : "";
  }

  /** The first other action, in registry order, that could clash and already uses the combination. */
  conflictingAction(actionId: string, combination: string, bindings: Readonly<CustomBindings> = this.#custom) {
    const own = shortcutAction(actionId);
    if (!own) return undefined;
    return SHORTCUT_ACTIONS.find(
      (other) => other.id !== actionId && contextsOverlap(own.context, other.context) && this.bindingsOf(other.id, bindings).includes(combination),
    );
  }

  menuAccelerators(): Record<string, string | null> {
    const accelerators: Record<string, string | null> = {};
    for (const action of SHORTCUT_ACTIONS) {
      if (!action.menuId) continue;
      const first = this.bindingsOf(action.id)[0];
      accelerators[action.menuId] = first ? acceleratorForm(first) : null;
    }
    for (const [menuId, combo] of Object.entries(FIXED_MENU_BINDINGS)) accelerators[menuId] = acceleratorForm(combo);
    return accelerators;
  }

  menuBinding(menuId: string): string | null {
    if (Object.hasOwn(FIXED_MENU_BINDINGS, menuId)) return FIXED_MENU_BINDINGS[menuId]!;
    const action = SHORTCUT_ACTIONS.find((candidate) => candidate.menuId === menuId);
    return (action && this.bindingsOf(action.id)[0]) ?? null;
  }

  browserKeymap(): BrowserKeymapEntry[] {
    const entries: BrowserKeymapEntry[] = [];
    const add = (action: string, combos: readonly string[], local: boolean) => combos.forEach((combo) => entries.push({ combo, action, local }));
    for (const action of SHORTCUT_ACTIONS) if (action.context === "page") add(action.id, this.bindingsOf(action.id), true);
    // The first binding of a menu action is served by the native menu itself.
    for (const action of SHORTCUT_ACTIONS) if (action.context === "menu") add(action.id, this.bindingsOf(action.id).slice(1), false);
    for (const action of SHORTCUT_ACTIONS) if (action.context === "browser") add(action.id, this.bindingsOf(action.id), false);
    add("browser.find", this.bindingsOf("search"), false);
    for (const fixed of FIXED_BROWSER_BINDINGS) add(fixed.action, [fixed.combo], false);
    return entries;
  }

  /** While recording, neither the native menu nor the system-wide hot keys act on keys. */
  async setRecording(recording: boolean): Promise<void> {
    this.#recording = recording;
    if (!isShell()) return;
    await Promise.all([
      nativeClient.invoke("menu_set_recording", { recording }).catch((error) => console.error("Menu shortcuts:", error)),
      nativeClient.invoke("quick_search_set_suspended", { suspended: recording }).catch((error) => console.error("Quick Search shortcuts:", error)),
    ]);
  }

  /**
   * While recording, the native menu reports an item activated by its accelerator;
   * the handler gets the combination bound to that item, so a key the menu acted on before the page saw it
   * (a page that stopped answering) is still recorded.
   */
  onMenuShortcutRecorded(handler: (combination: string) => void): Promise<StopListening> {
    return listenNativeEvent<unknown>("menu-shortcut-recorded", ({ payload }) => {
      const combination = this.#recording && typeof payload === "string" ? this.menuBinding(payload) : null;
      if (combination) handler(combination);
    });
  }

  /** Sends the menu accelerators and the browser keymap after a change of the bindings. */
  async sendToNative(): Promise<void> {
    await Promise.all([
      nativeClient.invoke("menu_set_accelerators", { accelerators: this.menuAccelerators() }).catch((error) => console.error("Menu shortcuts:", error)),
      nativeClient.invoke("browser_set_keymap", { keymap: this.browserKeymap().map((entry) => ({ ...entry })) }).catch((error) => console.error("Browser shortcuts:", error)),
    ]);
  }
}

export const shortcutBindings = new ShortcutBindings();
