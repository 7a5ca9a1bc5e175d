// Routes Ctrl+Z / Shift+Ctrl+Z and the menu's Undo and Redo between the
// application history and the focused editor's own history.
import { combinationFromEvent } from "../shortcuts";
import type { AppHistory } from "./appHistory";
import type { HistoryEntry } from "./entries";

export type EditDirection = "undo" | "redo";

/** A menu item fires for the same press as the key that just went by. */
export const MENU_ECHO_MS = 500;

const TEXT_FIELDS = 'input, textarea, select, [contenteditable=""], [contenteditable="true"], .ProseMirror, .raw-markdown-editor';
const CAPTURED_UNDO = new Set(["panelGroups", "panelItemMove", "panelTrash"]);
const CAPTURED_REDO = new Set(["panelGroups", "panelItemMove"]);

export interface EditHistoryRouterOptions {
  history: AppHistory;
  now?: () => number;
  /** The document's own undo or redo command. */
  runDocumentCommand?: (direction: EditDirection) => void;
  hasFocus?: () => boolean;
}

export interface EditHistoryRouter {
  /** For the window's capture phase. */
  onKeyDown(event: KeyboardEvent): void;
  /** For the window's capture phase: typing in a field since an entry was recorded keeps Ctrl+Z for that field. */
  onInput(event: Event): void;
  /** The menu's Undo or Redo (`app-edit-history`). */
  handleMenuEditHistory(direction: EditDirection): void;
  /** Listens on the window; returns the removal. */
  install(target?: Window): () => void;
}

function isTextField(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest(TEXT_FIELDS) !== null;
}

function directionOf(event: KeyboardEvent): EditDirection | null {
  const combination = combinationFromEvent(event);
  return combination === "Cmd+Z" ? "undo" : combination === "Shift+Cmd+Z" ? "redo" : null;
}

export function createEditHistoryRouter({
  history,
  now = Date.now,
  runDocumentCommand = (direction) => void document.execCommand(direction),
  hasFocus = () => document.hasFocus(),
}: EditHistoryRouterOptions): EditHistoryRouter {
  let lastPress: { direction: EditDirection; at: number; event: KeyboardEvent } | null = null;
  let lastTypedAt = Number.NEGATIVE_INFINITY;
  let synthetic = false;

  const capturable = (entry: HistoryEntry | undefined, kinds: Set<string>, target: EventTarget | null): boolean => {
    if (!entry || !kinds.has(entry.type)) return false;
    const recordedAt = (entry as { recordedAt?: number }).recordedAt ?? Number.NEGATIVE_INFINITY;
    return !(isTextField(target) && lastTypedAt > recordedAt);
  };

  const router: EditHistoryRouter = {
    onKeyDown(event) {
      const direction = directionOf(event);
      if (!direction) return;
      if (!synthetic) lastPress = { direction, at: now(), event };
      const { undo, redo } = history.getState();
      const taken = direction === "undo" ? capturable(undo.at(-1), CAPTURED_UNDO, event.target) : capturable(redo.at(-1), CAPTURED_REDO, event.target);
      if (!taken) return;
      event.preventDefault();
      event.stopPropagation();
      void (direction === "undo" ? history.undoLatestEntry() : history.redoLatestEntry());
    },
    onInput(event) {
      if (isTextField(event.target)) lastTypedAt = now();
    },
    handleMenuEditHistory(direction) {
      if (!hasFocus()) return;
      const press = lastPress;
      if (press && press.direction === direction && now() - press.at < MENU_ECHO_MS) {
        if (!press.event.defaultPrevented) runDocumentCommand(direction);
        return;
      }
      const target = document.activeElement instanceof HTMLElement ? document.activeElement : document.body;
      const event = new KeyboardEvent("keydown", { key: "z", code: "KeyZ", ctrlKey: true, shiftKey: direction === "redo", bubbles: true, cancelable: true });
      synthetic = true;
      try {
        target.dispatchEvent(event);
      } finally {
        synthetic = false;
      }
      if (!event.defaultPrevented) runDocumentCommand(direction);
    },
    install(target = window) {
      target.addEventListener("keydown", router.onKeyDown, true);
      target.addEventListener("input", router.onInput, true);
      return () => {
        target.removeEventListener("keydown", router.onKeyDown, true);
        target.removeEventListener("input", router.onInput, true);
      };
    },
  };
  return router;
}
