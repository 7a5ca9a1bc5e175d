// The playback and favourites controllers run in a frame of the test page,
// with the frame's clock and animations under the test's control.
import { afterEach, describe, expect, it, vi } from "vitest";
import { frameControllerScript } from "../../../src/model/canvas";
import { IMAGE_A, IMAGE_B } from "./fixtures";

const CHANNEL = "0123456789abcdef0123456789abcdef";
let iframe: HTMLIFrameElement;

type FrameWindow = Window & typeof globalThis & { eval(code: string): unknown };

function frame(body = "") {
  iframe = document.createElement("iframe");
  document.body.append(iframe);
  const win = iframe.contentWindow as FrameWindow;
  const sent: Record<string, unknown>[] = [];
  vi.spyOn(win.parent, "postMessage").mockImplementation(((message: Record<string, unknown>) => void sent.push(message)) as never);
  win.document.body.innerHTML = body;
  const command = (data: Record<string, unknown>, source: Window = win.parent) =>
    win.dispatchEvent(new win.MessageEvent("message", { data: { channel: CHANNEL, ...data }, source }));
  return { win, sent, command };
}

function animations(win: FrameWindow, timings: { endTime?: number; delay?: number; duration?: number }[]) {
  const made = timings.map((timing) => ({ currentTime: null as number | null, paused: false, effect: { getComputedTiming: () => timing }, pause() { this.paused = true; } }));
  win.document.getAnimations = () => made as never;
  let now = 0;
  const frames: ((time: number) => void)[] = [];
  win.performance.now = () => now;
  win.requestAnimationFrame = (callback) => frames.push(callback);
  /** Moves the frame's clock on and runs the frames waiting for it. */
  const advance = (ms: number) => {
    now += ms;
    for (const callback of frames.splice(0)) callback(now);
  };
  return { made, advance };
}

/** Runs the controller as the frame document carries it: its channel as nonce, its parts as data attributes. */
function run(win: FrameWindow, options: { clocked?: boolean; favorites?: boolean }) {
  const script = win.document.createElement("script");
  script.nonce = CHANNEL;
  script.dataset.clocked = String(options.clocked === true);
  script.dataset.favorites = String(options.favorites === true);
  script.dataset.lazy = "false";
  script.textContent = frameControllerScript();
  win.document.body.append(script);
}

afterEach(() => iframe.remove());

describe("the playback controller", () => {
  it("pauses every animation, takes the latest end as duration and plays it from 0 to its end", () => {
    const { win, sent } = frame();
    const { made, advance } = animations(win, [{ endTime: 800 }, { endTime: Infinity, delay: 200, duration: 1_000 }]);
    run(win, {});
    expect(made.every((animation) => animation.paused)).toBe(true);
    expect(sent.at(-1)).toEqual({ type: "canvas-playback", channel: CHANNEL, duration: 1_200, time: 0, playing: true });
    advance(50);
    advance(150);
    expect(made[0]!.currentTime).toBe(200);
    advance(5_000);
    expect(sent.at(-1)).toEqual({ type: "canvas-playback", channel: CHANNEL, duration: 1_200, time: 1_200, playing: false });
  });

  it("reports at most every 100 ms while playing", () => {
    const { win, sent } = frame();
    const { advance } = animations(win, [{ endTime: 10_000 }]);
    run(win, {});
    for (let i = 0; i < 10; i += 1) advance(30);
    expect(sent.length).toBeLessThanOrEqual(4);
  });

  it("takes commands only from its parent on its channel, clamps the time and restarts from the end", () => {
    const { win, sent, command } = frame();
    const { made } = animations(win, [{ endTime: 1_000 }]);
    run(win, {});
    command({ type: "canvas-playback-command", time: 300, playing: false }, win);
    command({ type: "canvas-playback-command", time: 300, playing: false, channel: "f".repeat(32) });
    expect(made[0]!.currentTime).toBe(0);
    command({ type: "canvas-playback-command", time: 5_000, playing: false });
    expect(sent.at(-1)).toMatchObject({ time: 1_000, playing: false });
    command({ type: "canvas-playback-command", time: 1_000, playing: true });
    expect(sent.at(-1)).toMatchObject({ time: 0, playing: true });
  });

  it("under a narration clock, waits for the clock, takes its duration and never advances by itself", () => {
    const { win, sent, command } = frame();
    const { made, advance } = animations(win, [{ endTime: 1_000 }]);
    run(win, { clocked: true });
    expect(sent.at(-1)).toMatchObject({ playing: false, time: 0 });
    command({ type: "canvas-playback-command", time: 400, playing: true });
    expect(made[0]!.currentTime).toBe(0);
    command({ type: "canvas-playback-command", time: 2_500, playing: true, duration: 30_000 });
    advance(1_000);
    expect(made[0]!.currentTime).toBe(2_500);
    expect(sent.at(-1)).toMatchObject({ duration: 30_000, time: 2_500, playing: true });
  });

  it("does not play a page without animations", () => {
    const { win, sent, command } = frame();
    animations(win, []);
    run(win, {});
    command({ type: "canvas-playback-command", time: 0, playing: true });
    expect(sent.every((message) => message.playing === false && message.duration === 0)).toBe(true);
  });
});

describe("the favourites controller", () => {
  const boxes = `<input type="checkbox" data-velmar-favorite="${IMAGE_A}"><input type="checkbox" data-velmar-favorite="${IMAGE_A}"><input type="checkbox" data-velmar-favorite="${IMAGE_B}">`;

  it("sends one change, holds the boxes until the answer, and does not send a second change meanwhile", () => {
    const { win, sent, command } = frame(boxes);
    animations(win, []);
    run(win, { favorites: true });
    const [first, twin, other] = [...win.document.querySelectorAll("input")];
    first!.click();
    const favorites = () => sent.filter((message) => message.type === "canvas-favorite");
    expect(favorites()).toEqual([{ type: "canvas-favorite", channel: CHANNEL, imageId: IMAGE_A, checked: true }]);
    expect([first, twin, other].every((box) => box!.disabled)).toBe(true);
    other!.checked = true;
    other!.dispatchEvent(new win.Event("change", { bubbles: true }));
    expect(favorites()).toHaveLength(1);
    expect(other!.checked).toBe(false);
    command({ type: "canvas-favorite-result", saved: true });
    expect([first!.checked, twin!.checked, other!.disabled]).toEqual([true, true, false]);
  });

  it("puts the box back when the save failed, and follows a sync only while nothing is pending", () => {
    const { win, command } = frame(boxes);
    animations(win, []);
    run(win, { favorites: true });
    const [first, , other] = [...win.document.querySelectorAll("input")];
    first!.click();
    command({ type: "canvas-favorites-sync", favoriteImageIds: [IMAGE_B] });
    expect(other!.checked).toBe(false);
    command({ type: "canvas-favorite-result", saved: false });
    expect(first!.checked).toBe(false);
    command({ type: "canvas-favorites-sync", favoriteImageIds: [IMAGE_B] });
    expect(other!.checked).toBe(true);
  });
});
