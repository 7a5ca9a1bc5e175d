// Which mode a switch or the Escape key leads to. Pure: the frame keeps the
// state and applies the answer.
import type { AppMode } from "../window";

export type EscapeMode = "cycle" | "toggle-default";

/** What the frame remembers about the modes shown so far. */
export interface ModeHistory {
  mode: AppMode;
  /** The mode before the last switch. */
  previous: AppMode | null;
  /** The last mode other than the default view that was current. */
  lastNonDefault: AppMode | null;
}

/** The history after switching to `next`; unchanged when `next` is already current. */
export function switchedMode(history: ModeHistory, next: AppMode, defaultView: AppMode): ModeHistory {
  if (next === history.mode) return history;
  // The mode being left counts too: a mode restored at start-up was current without a switch to it.
  const lastNonDefault = next !== defaultView ? next : history.mode !== defaultView ? history.mode : history.lastNonDefault;
  return { mode: next, previous: history.mode, lastNonDefault };
}

export interface EscapeContext {
  history: ModeHistory;
  defaultView: AppMode;
  escapeMode: EscapeMode;
  browserSplit: boolean;
  /** Whether the toolbar shows the mode's button. */
  shown(mode: AppMode): boolean;
  /** The community chat sits in the centre (the `chat` mode) rather than docked at a side. */
  chatCentred: boolean;
}

/** What Escape does to the modes: switch, close the browser split, or nothing (null). */
export type EscapeOutcome = { mode: AppMode; closeSplit: boolean } | { closeSplitOnly: true } | null;

const CYCLE_AFTER_EDITOR: readonly AppMode[] = ["planner", "board", "browser", "creator", "chat"];

export function escapeOutcome(context: EscapeContext): EscapeOutcome {
  const { history, defaultView } = context;
  const current = history.mode;
  if (context.escapeMode === "toggle-default") {
    if (current === "editor" && context.browserSplit && defaultView === "editor") return { closeSplitOnly: true };
    const target = current !== defaultView ? defaultView : history.lastNonDefault;
    if (target === null || target === current) return null;
    return { mode: target, closeSplit: current === "browser" && target === "editor" };
  }
  const cycle: AppMode[] = ["editor", ...CYCLE_AFTER_EDITOR.filter((mode) => context.shown(mode) && (mode !== "chat" || context.chatCentred))];
  const at = cycle.indexOf(current);
  const target = at < 0 ? "editor" : cycle[(at + 1) % cycle.length]!;
  return target === current ? null : { mode: target, closeSplit: false };
}
