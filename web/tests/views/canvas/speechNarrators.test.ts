// @vitest-environment node
// The two narrators of a structured canvas over fakes of the voice port, the
// audio element and the clock.
import { describe, expect, it } from "vitest";
import type { VoiceEvent } from "../../../src/platform/native/voiceClient";
import {
  localSpeechNarrator, SPEECH_CANCELLED, SPEECH_LIMIT_MS, SPEECH_TIMED_OUT, UNSUPPORTED_SPEECH,
} from "../../../src/views/canvas/structured/localSpeechNarrator";
import { NO_SECTION, RECORDING_PLAY_FAILED, recordingNarrator } from "../../../src/views/canvas/structured/recordingNarrator";
import type { CanvasDefinition } from "../../../src/model/canvas/types";

const OWNER = "canvas-speech:8f0c1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b";
const TEXT = "Open the menu.";

function clock() {
  const timers: { at: number; fn: () => void }[] = [];
  let now = 0;
  return {
    setTimeout: (fn: () => void, ms: number) => (timers.push({ at: now + ms, fn }), timers.length - 1),
    clearTimeout: (handle: unknown) => void (timers[handle as number] = { at: Infinity, fn: () => undefined }),
    advance(ms: number) {
      now += ms;
      for (const timer of timers) if (timer.at <= now) (timer.at = Infinity), timer.fn();
    },
  };
}

function speech() {
  let handler: ((event: VoiceEvent) => void) | null = null;
  const calls: string[] = [];
  const time = clock();
  const narrator = localSpeechNarrator(OWNER, {
    voice: {
      listen: async (h) => ((handler = h), () => void (handler = null)),
      speak: async (sessionId, ownerKey, text) => void calls.push(`speak ${sessionId} ${ownerKey} ${text}`),
      cancel: async (sessionId) => void calls.push(`cancel ${sessionId}`),
    },
    coordinator: { claim: async () => undefined, track: (promise) => promise },
    newId: () => "session-1",
    ...time,
  });
  const ranges: [number, number][] = [];
  const controller = new AbortController();
  const done = narrator.speak(TEXT, controller.signal, { stepId: "s", resume: false, onTime: () => undefined, onRange: (a, b) => void ranges.push([a, b]) });
  const send = (event: Partial<VoiceEvent>) => handler?.({ sessionId: "session-1", ownerKey: OWNER, sequence: 1, kind: "range", text: "", ...event });
  const settled = () => new Promise((resolve) => setTimeout(resolve, 0));
  return { done, send, ranges, calls, time, controller, settled };
}

describe("the local speech narrator", () => {
  it("marks ranges inside the narration only, from its own session in increasing sequence, and ends when spoken", async () => {
    const s = speech();
    await s.settled();
    expect(s.calls).toEqual([`speak session-1 ${OWNER} ${TEXT}`]);
    s.send({ sequence: 1, text: "5:4" });
    s.send({ sequence: 2, text: "7:99" });
    s.send({ sequence: 2, text: "0:4" });
    s.send({ sequence: 3, text: "0:4", sessionId: "other" });
    s.send({ sequence: 4, text: "0:4", ownerKey: "canvas-speech:other" });
    s.send({ sequence: 5, text: "123456:1" });
    s.send({ sequence: 6, kind: "spoken" });
    await s.done;
    expect(s.ranges).toEqual([[5, 9]]);
  });

  it.each([
    ["a cancellation", { kind: "cancelled" }, SPEECH_CANCELLED],
    ["an error with its text", { kind: "error", text: "Voice gone" }, "Voice gone"],
  ])("fails on %s", async (_, event, message) => {
    const s = speech();
    await s.settled();
    s.send(event);
    await expect(s.done).rejects.toThrow(message);
  });

  it("times out after 185 s without an end and cancels its session", async () => {
    const s = speech();
    await s.settled();
    s.time.advance(SPEECH_LIMIT_MS - 1);
    s.send({ sequence: 1, text: "0:4" });
    s.time.advance(1);
    await expect(s.done).rejects.toThrow(SPEECH_TIMED_OUT);
    expect(s.calls).toContain("cancel session-1");
  });

  it.each([["blank text", " "], ["a NUL", "a\0b"], ["text above 64 KiB", "é".repeat(32_769)]])("refuses %s", async (_, text) => {
    const narrator = localSpeechNarrator(OWNER, {
      voice: { listen: async () => () => undefined, speak: async () => undefined, cancel: async () => undefined },
      coordinator: { claim: async () => undefined, track: (p) => p },
      newId: () => "x",
      ...clock(),
    });
    await expect(narrator.speak(text, new AbortController().signal, { stepId: "s", resume: false, onTime: () => undefined, onRange: () => undefined })).rejects.toThrow(UNSUPPORTED_SPEECH);
  });
});

describe("the saved recording narrator", () => {
  const definition = { recording: { audioId: "a", sections: [{ stepId: "one", sectionIndex: 0 }] } } as unknown as CanvasDefinition;
  const sections = [{ startSeconds: 0, endSeconds: 2, title: "", text: "One" }];

  function audio() {
    const listeners = new Map<string, () => void>();
    return {
      src: "",
      currentTime: 0,
      play: async () => undefined,
      pause: () => undefined,
      addEventListener: (type: string, listener: () => void) => void listeners.set(type, listener),
      removeEventListener: (type: string) => void listeners.delete(type),
      fire: (type: string) => listeners.get(type)?.(),
    };
  }

  function run(sound = audio(), stepId = "one", claim: () => Promise<void> = async () => undefined) {
    const frames: (() => void)[] = [];
    const times: number[] = [];
    const narrator = recordingNarrator(definition, sections, { audio: sound, frame: (fn) => (frames.push(fn), () => undefined), claim, ...clock() });
    const done = narrator.speak("One", new AbortController().signal, { stepId, resume: false, onTime: (ms) => void times.push(ms), onRange: () => undefined });
    const tick = async (seconds: number) => {
      await new Promise((resolve) => setTimeout(resolve, 0));
      sound.currentTime = seconds;
      frames.splice(0).forEach((fn) => fn());
    };
    return { narrator, done, tick, times, sound };
  }

  it("drives the step by audio time and ends at the section's end", async () => {
    const r = run();
    await r.tick(0.5);
    await r.tick(2.1);
    await r.done;
    expect(r.times).toEqual([500, 2_000]);
    r.narrator.seek?.(9_000, "one");
    expect(r.sound.currentTime).toBe(2);
  });

  it("fails when the audio ends early, and for a step without a section", async () => {
    const r = run();
    await r.tick(1);
    r.sound.fire("ended");
    await expect(r.done).rejects.toThrow(RECORDING_PLAY_FAILED);
    await expect(run(audio(), "two").done).rejects.toThrow(NO_SECTION);
  });

  it("takes the page's one voice before its audio plays, so no other voice speaks over it", async () => {
    const order: string[] = [];
    let granted!: () => void;
    const sound = { ...audio(), play: async () => void order.push("play") };
    const r = run(sound, "one", () => {
      order.push("claim");
      return new Promise<void>((resolve) => (granted = resolve));
    });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(order).toEqual(["claim"]);
    granted();
    await r.tick(2);
    await r.done;
    expect(order).toEqual(["claim", "play"]);
  });
});
