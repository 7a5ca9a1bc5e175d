import { describe, expect, it } from "vitest";
import { revealPlace, type RevealFrames } from "../../../src/views/editor/revealPlace";

const SCROLLER_TOP = 40;
const VIEW_HEIGHT = 800;
const OFFSET = 80;

/**
 * A scroller over a document whose layout changes from frame to frame, as
 * groups of blocks are drawn and take their real height: `layouts[n]` is the
 * place's distance from the document's top and the document's height from
 * frame n on. Frames pass only when the test says.
 */
function stage(layouts: { place: number; height: number }[]) {
  const scroller = document.createElement("div");
  let frame = 0;
  let scrollTop = 0;
  const layout = () => layouts[Math.min(frame, layouts.length - 1)]!;
  const limit = () => Math.max(0, layout().height - VIEW_HEIGHT);
  Object.defineProperties(scroller, {
    scrollTop: { get: () => Math.min(scrollTop, limit()), set: (value: number) => void (scrollTop = Math.max(0, Math.min(value, limit()))) },
    scrollHeight: { get: () => layout().height },
    clientHeight: { get: () => VIEW_HEIGHT },
  });
  scroller.getBoundingClientRect = () => ({ top: SCROLLER_TOP }) as DOMRect;
  const placeTop = () => SCROLLER_TOP + layout().place - scroller.scrollTop;
  let queued = new Map<number, () => void>();
  let handles = 0;
  const frames: RevealFrames = {
    next: (work) => (queued.set(++handles, work), handles),
    cancel: (handle) => void queued.delete(handle),
  };
  const runFrames = (count: number) => {
    // The page draws its frames whether or not anything waits for one.
    for (let n = 0; n < count; n++) {
      frame++;
      const due = [...queued.values()];
      queued = new Map();
      for (const work of due) work();
    }
  };
  return { scroller, placeTop, frames, runFrames, pending: () => queued.size, placeFromTop: () => placeTop() - SCROLLER_TOP };
}

describe("a jump to a place in the editor", () => {
  it.each([
    ["the layout stays as it is", [{ place: 5000, height: 20000 }], OFFSET],
    // The groups drawn around the place after the jump were taller than guessed.
    ["groups drawn after the jump move the place down", [{ place: 5000, height: 20000 }, { place: 9000, height: 24000 }, { place: 9400, height: 24400 }], OFFSET],
    ["groups drawn after the jump move the place up", [{ place: 90000, height: 120000 }, { place: 70000, height: 100000 }], OFFSET],
    // Near the end the place cannot reach the offset: it shows where the scroller ends.
    ["the place lies in the last screen", [{ place: 19900, height: 20000 }], 19900 - (20000 - VIEW_HEIGHT)],
    ["the place lies in the first screen", [{ place: 30, height: 20000 }], 30],
    // The groups that came near are drawn, and laid out, some frames after the jump.
    ["groups drawn frames after the jump move the document's end down", [...Array<{ place: number; height: number }>(4).fill({ place: 19900, height: 20000 }), { place: 21700, height: 21800 }], 21700 - (21800 - VIEW_HEIGHT)],
  ])("lands the place where it shows when %s", (_, layouts, from) => {
    const { scroller, placeTop, frames, runFrames, pending, placeFromTop } = stage(layouts);
    revealPlace(scroller, placeTop, OFFSET, frames);
    runFrames(20);
    expect(placeFromTop()).toBe(from);
    expect(pending()).toBe(0);
  });

  it("gives up after a bounded number of frames when the place never stops moving", () => {
    const layouts = Array.from({ length: 200 }, (_, n) => ({ place: 5000 + 300 * n, height: 100000 }));
    const { scroller, placeTop, frames, runFrames, pending } = stage(layouts);
    revealPlace(scroller, placeTop, OFFSET, frames);
    runFrames(100);
    expect(pending()).toBe(0);
  });

  it.each(["wheel", "keydown", "pointerdown"])("leaves the scroller to the user after a %s", (type) => {
    const { scroller, placeTop, frames, runFrames, pending } = stage([{ place: 5000, height: 20000 }, { place: 9000, height: 24000 }]);
    revealPlace(scroller, placeTop, OFFSET, frames);
    const landed = scroller.scrollTop;
    scroller.dispatchEvent(new Event(type));
    runFrames(20);
    expect(scroller.scrollTop).toBe(landed);
    expect(pending()).toBe(0);
  });

  it("stops aiming when told, as a newer jump or the editor's end does", () => {
    const { scroller, placeTop, frames, runFrames } = stage([{ place: 5000, height: 20000 }, { place: 9000, height: 24000 }]);
    const stop = revealPlace(scroller, placeTop, OFFSET, frames);
    const landed = scroller.scrollTop;
    stop();
    runFrames(20);
    expect(scroller.scrollTop).toBe(landed);
  });
});
