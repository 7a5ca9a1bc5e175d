// @vitest-environment node
// The saved narration's player over a fake audio element and the real voice
// coordinator on a page-less event target.
import { describe, expect, it } from "vitest";
import { createVoiceCoordinator } from "../../../src/stores/voice";
import { NARRATION_PLAY_FAILED, NARRATION_START_FAILED, NarrationPlayer, sectionAt, type NarrationAudio } from "../../../src/views/canvas/narrationPlayer";

function audio(fail = false) {
  const listeners = new Map<string, () => void>();
  const element: NarrationAudio & { fire(type: string): void; playing: boolean } = {
    src: "",
    currentTime: 0,
    playing: false,
    play: async () => {
      if (fail) throw new Error("blocked");
      element.playing = true;
    },
    pause: () => void (element.playing = false),
    addEventListener: (type, listener) => void listeners.set(type, listener),
    fire: (type) => listeners.get(type)?.(),
  };
  return element;
}

const asset = { durationSeconds: 4, sections: [{ startSeconds: 0, endSeconds: 2, title: "One", text: "First" }, { startSeconds: 2, endSeconds: 4, title: "", text: "Second" }], data: "UklGRg==" };
const voice = () => createVoiceCoordinator({ target: new EventTarget(), setTimeout: (fn, ms) => setTimeout(fn, ms), clearTimeout: (h) => clearTimeout(h as never) });
const noFrames = () => () => undefined;

describe("the saved narration player", () => {
  it("plays the WAV data, pauses when another player takes the voice, and stays at the end", async () => {
    const coordinator = voice();
    const sound = audio();
    const player = new NarrationPlayer(asset, { audio: sound, voice: coordinator, ownerId: "canvas-narration:a", frame: noFrames });
    expect(sound.src).toBe("data:audio/wav;base64,UklGRg==");
    await player.play();
    expect(player.state).toMatchObject({ playing: true, duration: 4_000 });
    await coordinator.claim("someone-else");
    expect([player.state.playing, sound.playing]).toEqual([false, false]);
    await player.play();
    sound.fire("ended");
    expect(player.state).toMatchObject({ playing: false, time: 4_000 });
  });

  it("pauses on a seek and clamps it to the narration", async () => {
    const sound = audio();
    const player = new NarrationPlayer(asset, { audio: sound, voice: voice(), ownerId: "o", frame: noFrames });
    await player.play();
    player.seek(9_000);
    expect(player.state).toMatchObject({ playing: false, time: 4_000 });
    expect(sound.currentTime).toBe(4);
  });

  it.each([
    ["a start that fails", true, null, NARRATION_START_FAILED],
    ["a playback error", false, "error", NARRATION_PLAY_FAILED],
  ])("shows %s", async (_, fail, event, text) => {
    const sound = audio(fail);
    const player = new NarrationPlayer(asset, { audio: sound, voice: voice(), ownerId: "o", frame: noFrames });
    await player.play();
    if (event) sound.fire(event);
    expect(player.state).toMatchObject({ playing: false, error: text });
  });

  it("finds the section under a time", () => {
    expect([sectionAt(asset.sections, 0), sectionAt(asset.sections, 1_999), sectionAt(asset.sections, 2_000)]).toEqual([0, 0, 1]);
  });
});
