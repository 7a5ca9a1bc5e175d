// The scripts the application puts into a preview frame: the playback
// controller that holds every CSS animation on one clock, and the
// favourites controller that lets the parent save a checkbox change. Both
// talk only to the parent, only on the frame's channel.
import { imageLoaderSource } from "./frameImageLoader";
import { MAX_PLAYBACK_MS } from "./playbackChannel";

/**
 * Where the interface serves the controller. A preview frame has an opaque
 * origin, so the window's policy admits the script by the app's origin, and
 * the frame's own policy by its nonce; no inline script is needed.
 */
export const FRAME_CONTROLLER_PATH = "/canvas-frame.js";

/** The least time between two reports while playing. */
const REPORT_MS = 100;

function playback(channel: string, clocked: boolean, maxMs: number, reportMs: number): void {
  const animations = document.getAnimations();
  let duration = 0;
  for (const animation of animations) {
    const timing = animation.effect?.getComputedTiming();
    if (!timing) continue;
    const end = Number(timing.endTime);
    const span = Number.isFinite(end) ? end : Number(timing.delay ?? 0) + Number(timing.duration ?? 0);
    if (Number.isFinite(span)) duration = Math.max(duration, span);
  }
  duration = Math.min(Math.max(duration, 0), maxMs);
  let time = 0;
  let playing = false;
  let last = 0;
  let reported = -Infinity;
  let epoch = 0;
  for (const animation of animations) animation.pause();

  const apply = () => {
    for (const animation of animations) animation.currentTime = time;
  };
  const report = (force: boolean) => {
    const now = performance.now();
    if (!force && now - reported < reportMs) return;
    reported = now;
    parent.postMessage({ type: "canvas-playback", channel, duration, time, playing }, "*");
  };
  const tick = (run: number) => (now: number) => {
    if (run !== epoch || !playing) return;
    time = Math.min(duration, time + Math.max(0, now - last));
    last = now;
    apply();
    if (time >= duration) {
      playing = false;
      return report(true);
    }
    report(false);
    requestAnimationFrame(tick(run));
  };
  const setPlaying = (on: boolean) => {
    epoch += 1;
    playing = on && duration > 0;
    if (playing && time >= duration) time = 0;
    apply();
    report(true);
    if (playing && !clocked) {
      last = performance.now();
      requestAnimationFrame(tick(epoch));
    }
  };

  addEventListener("message", (event: MessageEvent) => {
    const message = event.data as { type?: unknown; channel?: unknown; time?: unknown; playing?: unknown; duration?: unknown } | null;
    if (event.source !== parent || !message || message.channel !== channel || message.type !== "canvas-playback-command") return;
    if (typeof message.time !== "number" || !Number.isFinite(message.time) || typeof message.playing !== "boolean") return;
    if (clocked) {
      if (typeof message.duration !== "number" || !(message.duration > 0 && message.duration <= maxMs)) return;
      duration = message.duration;
    }
    time = Math.min(Math.max(message.time, 0), duration);
    setPlaying(message.playing);
  });
  apply();
  setPlaying(!clocked && duration > 0);
}

function favorites(channel: string): void {
  const selector = 'input[type="checkbox"][data-velmar-favorite]';
  const boxes = () => [...document.querySelectorAll<HTMLInputElement>(selector)];
  let pending: { imageId: string; checked: boolean } | null = null;

  document.addEventListener(
    "change",
    (event) => {
      const box = event.target as HTMLInputElement | null;
      if (!box || typeof box.matches !== "function" || !box.matches(selector)) return;
      if (pending) {
        box.checked = !box.checked;
        return;
      }
      pending = { imageId: box.getAttribute("data-velmar-favorite") ?? "", checked: box.checked };
      for (const each of boxes()) each.disabled = true;
      parent.postMessage({ type: "canvas-favorite", channel, imageId: pending.imageId, checked: pending.checked }, "*");
    },
    true,
  );

  addEventListener("message", (event: MessageEvent) => {
    const message = event.data as { type?: unknown; channel?: unknown; saved?: unknown; favoriteImageIds?: unknown } | null;
    if (event.source !== parent || !message || message.channel !== channel) return;
    if (message.type === "canvas-favorite-result" && pending) {
      const { imageId, checked } = pending;
      pending = null;
      for (const box of boxes()) {
        if (box.getAttribute("data-velmar-favorite") === imageId) box.checked = message.saved === true ? checked : !checked;
        box.disabled = false;
      }
    } else if (message.type === "canvas-favorites-sync" && !pending && Array.isArray(message.favoriteImageIds)) {
      const chosen = new Set(message.favoriteImageIds.filter((id): id is string => typeof id === "string"));
      for (const box of boxes()) box.checked = chosen.has(box.getAttribute("data-velmar-favorite") ?? "");
    }
  });
}

/**
 * The text of the one controller script of every preview frame, which the
 * build writes to `FRAME_CONTROLLER_PATH`. It is the same for every frame: it
 * takes its channel from its nonce and what it runs from its data attributes.
 */
export function frameControllerScript(): string {
  const json = (value: unknown) => JSON.stringify(value);
  return [
    "(function () {",
    "  const script = document.currentScript;",
    "  const channel = script.nonce;",
    "  const options = script.dataset;",
    `  (${playback.toString()})(channel, options.clocked === "true", ${json(MAX_PLAYBACK_MS)}, ${json(REPORT_MS)});`,
    `  if (options.favorites === "true") (${favorites.toString()})(channel);`,
    `  if (options.lazy === "true") (${imageLoaderSource()})(channel);`,
    "})();",
    "",
  ].join("\n");
}
