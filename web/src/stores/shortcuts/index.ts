export {
  acceleratorForm,
  clashMessage,
  combinationFromEvent,
  displayCombination,
  isReservedCombination,
  isValidCombination,
  keyNameOfCode,
  MODIFIERS,
  needsModifier,
  refusalOf,
  SPECIAL_COMBINATIONS,
  type KeyPress,
  type Modifier,
} from "./combination";
export {
  contextsOverlap,
  FIXED_BROWSER_BINDINGS,
  FIXED_MENU_BINDINGS,
  QUICK_SEARCH_PRESETS,
  QUIT_COMBINATION,
  REFERENCE_SHORTCUTS,
  SHORTCUT_ACTIONS,
  shortcutAction,
  type ShortcutAction,
  type ShortcutContext,
  type ShortcutSection,
} from "./registry";
export { MAX_BINDINGS_PER_ACTION, sanitizeBindings, ShortcutBindings, shortcutBindings, type BrowserKeymapEntry, type CustomBindings } from "./bindings";
export { currentBindings, replacingConflict, withBindings, withCombination, withoutOverride, withoutSlot } from "./overrides";
