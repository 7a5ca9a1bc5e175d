// Work the page does in its idle time, slice by slice, so that a key pressed
// meanwhile waits for one slice at most.

/** How long the page may still work in a slice of idle time. */
export interface IdleDeadline {
  timeRemaining(): number;
}
export type IdleSlices = (work: (deadline: IdleDeadline) => void) => void;

// A slice comes within this long even when the page is never idle.
const IDLE_WAIT_MS = 500;
/** The longest slice, where the engine does not say how long it may be. */
export const SLICE_MS = 8;

/** The page's idle time, where the engine offers it, else short slices after each task. */
export const idleSlices: IdleSlices = (work) => {
  if (typeof requestIdleCallback === "function") return void requestIdleCallback(work, { timeout: IDLE_WAIT_MS });
  setTimeout(() => {
    const end = performance.now() + SLICE_MS;
    work({ timeRemaining: () => Math.max(0, end - performance.now()) });
  }, 0);
};

// Work ahead waits while the user types, scrolls or points anywhere in the
// window (the editor, a name field, the side panel): only after this long
// without input (a typist's pauses are shorter), so no key waits for a slice
// and what follows it.
const QUIET_MS = 1000;
const INPUT = ["keydown", "beforeinput", "mousedown", "wheel", "touchstart"] as const;

/** Whether the user has paused, heard from the whole page until `stop`. */
export class PauseWatch {
  private lastInput = -Infinity;
  private readonly heard = () => void (this.lastInput = performance.now());

  constructor(private readonly page: Document) {
    // Heard before any handler can stop it.
    for (const type of INPUT) page.addEventListener(type, this.heard, { capture: true, passive: true });
  }

  /** No input for QUIET_MS. */
  get paused(): boolean {
    return performance.now() - this.lastInput >= QUIET_MS;
  }

  stop(): void {
    for (const type of INPUT) this.page.removeEventListener(type, this.heard, { capture: true });
  }
}
