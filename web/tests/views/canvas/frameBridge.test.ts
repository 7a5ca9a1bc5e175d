// The interface's end of the frame's channel, with real frames of the test
// page as senders: only this preview's frame on its channel is heard.
import { afterEach, describe, expect, it, vi } from "vitest";
import { FrameBridge, type FrameFavorites } from "../../../src/views/canvas/frameBridge";
import { IMAGE_A, IMAGE_B } from "../../model/canvas/fixtures";

const CHANNEL = "0123456789abcdef0123456789abcdef";
const frames: HTMLIFrameElement[] = [];
const bridges: FrameBridge[] = [];

function frame(): Window {
  const element = document.createElement("iframe");
  document.body.append(element);
  frames.push(element);
  return element.contentWindow!;
}

function setup(over: { favorites?: Partial<FrameFavorites>; load?: (id: string, full: boolean, guard: () => void) => Promise<string> } = {}) {
  const preview = frame();
  const other = frame();
  const sent: unknown[] = [];
  vi.spyOn(preview, "postMessage").mockImplementation(((message: unknown) => void sent.push(message)) as never);
  const playback: unknown[] = [];
  const bridge = new FrameBridge({
    host: window,
    frame: () => preview,
    channel: CHANNEL,
    favorites: { imageIds: new Set([IMAGE_A]), enabled: () => true, save: async () => true, ...over.favorites },
    images: { imageIds: new Set([IMAGE_A]), load: over.load ?? (async () => "data:image/png;base64,AA==") },
    onPlayback: (state) => playback.push(state),
  });
  bridges.push(bridge);
  const from = (source: Window, data: Record<string, unknown>) =>
    window.dispatchEvent(new MessageEvent("message", { data: { channel: CHANNEL, ...data }, source }));
  return { preview, other, sent, playback, bridge, from };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  bridges.splice(0).forEach((bridge) => bridge.stop());
  frames.splice(0).forEach((element) => element.remove());
});

describe("messages from the preview frame", () => {
  it.each([
    ["from another frame", "other", {}],
    ["on another channel", "preview", { channel: "f".repeat(32) }],
    ["with a time above its duration", "preview", { time: 1_001 }],
    ["with a duration above ten minutes", "preview", { duration: 600_001, time: 0 }],
    ["with a playing state that is not a boolean", "preview", { playing: "yes" }],
  ] as const)("ignores a playback report %s", (_, sender, change) => {
    const { preview, other, playback, from } = setup();
    from(sender === "other" ? other : preview, { type: "canvas-playback", duration: 1_000, time: 500, playing: true, ...change });
    expect(playback).toEqual([]);
  });

  it("takes a valid playback report of its own frame", () => {
    const { preview, playback, from } = setup();
    from(preview, { type: "canvas-playback", duration: 1_000, time: 1_000, playing: false });
    expect(playback).toEqual([{ duration: 1_000, time: 1_000, playing: false }]);
  });

  it("hears nothing once the preview is gone", () => {
    const { preview, playback, from, bridge } = setup();
    bridge.stop();
    from(preview, { type: "canvas-playback", duration: 1_000, time: 0, playing: true });
    expect(playback).toEqual([]);
  });
});

describe("favourites asked for by the frame", () => {
  it.each([
    ["an image without a checkbox in the HTML", IMAGE_B, {}],
    ["an id that is not a UUID", "hero", {}],
    ["favourites turned off", IMAGE_A, { enabled: () => false }],
  ])("answers not saved for %s, without saving", async (_, imageId, favorites) => {
    const save = vi.fn(async () => true);
    const { preview, sent, from } = setup({ favorites: { save, ...favorites } });
    from(preview, { type: "canvas-favorite", imageId, checked: true });
    await settle();
    expect(save).not.toHaveBeenCalled();
    expect(sent).toEqual([{ type: "canvas-favorite-result", saved: false, channel: CHANNEL }]);
  });

  it("saves one change at a time and refuses a second while the first is saving", async () => {
    let finish!: (saved: boolean) => void;
    const save = vi.fn(() => new Promise<boolean>((resolve) => (finish = resolve)));
    const { preview, sent, from } = setup({ favorites: { save } });
    from(preview, { type: "canvas-favorite", imageId: IMAGE_A, checked: true });
    from(preview, { type: "canvas-favorite", imageId: IMAGE_A, checked: false });
    await settle();
    expect(sent).toEqual([{ type: "canvas-favorite-result", saved: false, channel: CHANNEL }]);
    finish(true);
    await settle();
    expect(save).toHaveBeenCalledTimes(1);
    expect(sent.at(-1)).toEqual({ type: "canvas-favorite-result", saved: true, channel: CHANNEL });
  });
});

describe("images asked for by the frame", () => {
  it("answers images of the HTML, with no data on failure, and ignores any other id", async () => {
    const load = vi.fn(async (id: string, full: boolean) => {
      if (full) throw new Error("gone");
      return `data:image/png;base64,${id.slice(0, 4)}`;
    });
    const { preview, sent, from } = setup({ load });
    from(preview, { type: "canvas-image", imageId: IMAGE_B, full: false });
    from(preview, { type: "canvas-image", imageId: IMAGE_A, full: false });
    from(preview, { type: "canvas-image", imageId: IMAGE_A, full: true });
    await settle();
    expect(load).toHaveBeenCalledTimes(2);
    expect(sent).toEqual([
      { type: "canvas-image-result", imageId: IMAGE_A, full: false, data: "data:image/png;base64,aaaa", channel: CHANNEL },
      { type: "canvas-image-result", imageId: IMAGE_A, full: true, channel: CHANNEL },
    ]);
  });

  it("lets a request still waiting for the store read nothing once its preview is gone", async () => {
    let open!: () => void;
    const turn = new Promise<void>((resolve) => (open = resolve));
    const reads: string[] = [];
    // Like the store, which checks the guard when the request's turn comes.
    const load = async (id: string, _full: boolean, guard?: () => void) => {
      await turn;
      guard?.();
      reads.push(id);
      return "data:image/png;base64,AA==";
    };
    const { preview, sent, bridge, from } = setup({ load });
    from(preview, { type: "canvas-image", imageId: IMAGE_A, full: false });
    bridge.stop();
    open();
    await settle();
    expect(reads).toEqual([]);
    expect(sent).toEqual([]);
  });
});
