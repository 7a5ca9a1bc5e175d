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
