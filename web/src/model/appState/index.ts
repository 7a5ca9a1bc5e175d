export * from "./types";
export { decodeAppState, encodeAppState, SCHEMA_VERSION } from "./codec";
export { createAppStateCache, type AppStateCodecCache } from "./normalize";
export { isAcceptableAvatar } from "./avatar";
export { CHOICES, NUMBERS, STRING_DEFAULTS, TRUE_FLAGS, FALSE_FLAGS, type AppStateFlag, type AppStateChoices } from "./schema";
export { appliedRightPanelWidth, RIGHT_PANEL_MIN_WIDTH } from "./panelWidth";
export { KEY_REPAIRS, normalizePlannerModules, systemTimeZone, type AppStateKey } from "./keys";
export { saveClassOf, VIEW_STATE_KEYS, IMMEDIATE_KEYS, type SaveClass } from "./saveClasses";
