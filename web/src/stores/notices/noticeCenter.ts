// The two notices: the undo toast offering one entry, and the error toast.
// Each shows one at a time; a new one replaces the old and restarts its timers.
import {
  ERROR_TOAST_EXIT_MS, ERROR_TOAST_HOVER_RESTART_MS, UNDO_TOAST_EXIT_MS, UNDO_TOAST_MS, errorToastDurationMs,
} from "./durations";

export interface UndoToastState<E> {
  /** Changes with every toast shown, so views can restart their animation. */
  key: number;
  message: string;
  entry: E;
  exiting: boolean;
}

export interface ErrorToastState {
  key: number;
  message: string;
  /** "done" reports a finished action in the same place, without the error's colours. */
  tone: "error" | "done";
  exiting: boolean;
}

export interface NoticeState<E> {
  undoToast: UndoToastState<E> | null;
  errorToast: ErrorToastState | null;
}

type Timer = ReturnType<typeof setTimeout>;

export class NoticeCenter<E = unknown> {
  #state: NoticeState<E> = { undoToast: null, errorToast: null };
  #undoTimer: Timer | null = null;
  #errorTimer: Timer | null = null;
  #key = 0;
  readonly #listeners = new Set<() => void>();
  /** Set by the history: undoes the entry the toast offers. */
  onUndoPressed: ((entry: E) => void) | null = null;

  getState = (): NoticeState<E> => this.#state;

  subscribe = (listener: () => void): (() => void) => {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  };

  // ---- undo toast

  showUndoToast(message: string, entry: E): void {
    this.#key += 1;
    this.#setUndo({ key: this.#key, message, entry, exiting: false });
    this.#undoTimer = setTimeout(() => this.#exitUndo(), UNDO_TOAST_MS);
  }

  /** Hides the toast now, when it offers `entry` (any toast when none is given). */
  hideUndoToast(matches?: (entry: E) => boolean): void {
    const toast = this.#state.undoToast;
    if (!toast || (matches && !matches(toast.entry))) return;
    this.#setUndo(null);
  }

  pressUndoToast(): void {
    const toast = this.#state.undoToast;
    if (!toast || toast.exiting) return;
    this.onUndoPressed?.(toast.entry);
  }

  #exitUndo(): void {
    const toast = this.#state.undoToast;
    if (!toast) return;
    this.#setUndo({ ...toast, exiting: true });
    this.#undoTimer = setTimeout(() => this.#setUndo(null), UNDO_TOAST_EXIT_MS);
  }

  #setUndo(toast: UndoToastState<E> | null): void {
    if (this.#undoTimer !== null) clearTimeout(this.#undoTimer);
    this.#undoTimer = null;
    this.#update({ undoToast: toast });
  }

  // ---- error toast

  showErrorToast(message: string): void {
    this.#showToast(message, "error");
  }

  showDoneToast(message: string): void {
    this.#showToast(message, "done");
  }

  #showToast(message: string, tone: ErrorToastState["tone"]): void {
    this.#key += 1;
    this.#setError({ key: this.#key, message, tone, exiting: false });
    this.#errorTimer = setTimeout(() => this.#exitError(), errorToastDurationMs(message));
  }

  /** Dismisses a visible toast that is not already leaving; tells whether it did. */
  dismissErrorToast(): boolean {
    const toast = this.#state.errorToast;
    if (!toast || toast.exiting) return false;
    this.#exitError();
    return true;
  }

  errorToastHovered(hovered: boolean): void {
    const toast = this.#state.errorToast;
    if (!toast || toast.exiting) return;
    if (this.#errorTimer !== null) clearTimeout(this.#errorTimer);
    this.#errorTimer = hovered ? null : setTimeout(() => this.#exitError(), ERROR_TOAST_HOVER_RESTART_MS);
  }

  #exitError(): void {
    const toast = this.#state.errorToast;
    if (!toast) return;
    this.#setError({ ...toast, exiting: true });
    this.#errorTimer = setTimeout(() => this.#setError(null), ERROR_TOAST_EXIT_MS);
  }

  #setError(toast: ErrorToastState | null): void {
    if (this.#errorTimer !== null) clearTimeout(this.#errorTimer);
    this.#errorTimer = null;
    this.#update({ errorToast: toast });
  }

  #update(change: Partial<NoticeState<E>>): void {
    this.#state = { ...this.#state, ...change };
    for (const listener of [...this.#listeners]) listener();
  }
}
