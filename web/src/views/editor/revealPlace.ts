// A jump to a place in the editor: the scroller is set so that the place
// stands a little below its top. In a long document the groups of blocks not
// yet drawn hold a guessed height, and those drawn as they come near the
// screen take their real one, which moves every place after them. A smooth
// scroll drew each group it passed and missed its target by thousands of
// pixels, so the scroller jumps at once and aims again on the next frames
// until the place stays put. Input of the user's own ends the aiming.

export interface RevealFrames {
  next: (work: () => void) => number;
  cancel: (handle: number) => void;
}

const browserFrames: RevealFrames = {
  next: (work) => requestAnimationFrame(work),
  cancel: (handle) => cancelAnimationFrame(handle),
};

// Drawn groups take their size within a frame or two; a place still moving
// after this many is left where it last was.
const MAX_FRAMES = 30;
// Frames in a row the place must keep its spot before the aiming ends: a
// group the jump brings near is drawn, and then laid out, frames after it.
const STILL_FRAMES = 6;
const USER_INPUT = ["wheel", "keydown", "pointerdown", "touchstart"] as const;

/**
 * Scrolls `scroller` so that the place `placeTop` measures (its top in the
 * page's coordinates) lands `offset` pixels below the scroller's top, again
 * on each frame while it moves. Returns a stop for the aiming.
 */
export function revealPlace(scroller: HTMLElement, placeTop: () => number, offset: number, frames: RevealFrames = browserFrames): () => void {
  let handle: number | null = null;
  let rounds = 0;
  let still = 0;
  const stop = () => {
    if (handle !== null) frames.cancel(handle);
    handle = null;
    for (const type of USER_INPUT) scroller.removeEventListener(type, stop, true);
  };
  const aim = () => {
    handle = null;
    const shift = placeTop() - scroller.getBoundingClientRect().top - offset;
    const wanted = Math.max(0, Math.min(scroller.scrollTop + shift, scroller.scrollHeight - scroller.clientHeight));
    if (Math.abs(wanted - scroller.scrollTop) < 1) still++;
    else {
      still = 0;
      scroller.scrollTop = wanted;
    }
    if (still >= STILL_FRAMES || ++rounds > MAX_FRAMES) return stop();
    handle = frames.next(aim);
  };
  for (const type of USER_INPUT) scroller.addEventListener(type, stop, true);
  aim();
  return stop;
}
