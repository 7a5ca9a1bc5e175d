// Modes, the Escape action, Back and Forward, and the window-level keys.
export { Navigation, type AiChatPanelKeys, type NavigationFrame, type PlannerKeys, type RightPanelKeys, type ZoneKey } from "./navigation";
export { escapeOutcome, switchedMode, type EscapeContext, type EscapeMode, type EscapeOutcome, type ModeHistory } from "./modes";
export { historyStep } from "./documentHistory";
export { createKeyDispatcher, type KeyDispatcherDeps } from "./keyDispatcher";
export { REVEAL_FRAMES, revealFolderRow, revealRow, type NextFrame } from "./revealRow";
