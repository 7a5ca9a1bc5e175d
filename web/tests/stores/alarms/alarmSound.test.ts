// The alarm sounds as scheduled tones, read from a recording audio context.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ALARM_SOUNDS, type AlarmSoundId } from "../../../src/model/alarms";
import { AlarmStore, playSoundOnce, RINGING_MS, startRingingSound } from "../../../src/stores/alarms";

type Automation = [string, number, number];

class FakeParam {
  value = 1;
  events: Automation[] = [];
  setValueAtTime(value: number, at: number) {
    this.events.push(["set", value, at]);
  }
  linearRampToValueAtTime(value: number, at: number) {
    this.events.push(["linear", value, at]);
  }
  exponentialRampToValueAtTime(value: number, at: number) {
    this.events.push(["exponential", value, at]);
  }
}

class FakeNode {
  connected: FakeNode[] = [];
  disconnected = false;
  connect(node: FakeNode) {
    this.connected.push(node);
    return node;
  }
  disconnect() {
    this.disconnected = true;
  }
}

class FakeGain extends FakeNode {
  gain = new FakeParam();
}

class FakeOscillator extends FakeNode {
  type = "sine";
  frequency = new FakeParam();
  started = NaN;
  stopped = NaN;
  envelope: FakeParam | null = null;
  start(at: number) {
    this.started = at;
  }
  stop(at: number) {
    this.stopped = at;
  }
  override connect(node: FakeNode) {
    if (node instanceof FakeGain) this.envelope = node.gain;
    return super.connect(node);
  }
}

class FakeAudioContext {
  currentTime = 0;
  destination = new FakeNode();
  oscillators: FakeOscillator[] = [];
  gains: FakeGain[] = [];
  createOscillator() {
    const oscillator = new FakeOscillator();
    this.oscillators.push(oscillator);
    return oscillator;
  }
  createGain() {
    const gain = new FakeGain();
    this.gains.push(gain);
    return gain;
  }
}

const fake = () => new FakeAudioContext();
const asContext = (context: FakeAudioContext) => context as unknown as AudioContext;
const round = (n: number) => Math.round(n * 1000) / 1000;

describe("alarm sounds", () => {
  it.each(ALARM_SOUNDS.map((sound) => [sound.id, sound] as const))("%s plays its tones once with their envelopes", (id, sound) => {
    const context = fake();
    context.currentTime = 10;
    playSoundOnce(asContext(context), id as AlarmSoundId);
    expect(context.oscillators).toHaveLength(sound.tones.length);
    context.oscillators.forEach((oscillator, i) => {
      const tone = sound.tones[i]!;
      const begin = 10 + tone.at;
      const end = begin + tone.duration;
      const level = tone.gain ?? 0.3;
      expect(oscillator.type).toBe(tone.wave ?? "sine");
      expect(oscillator.frequency.value).toBe(tone.frequency);
      expect(round(oscillator.started)).toBe(round(begin));
      expect(round(oscillator.stopped)).toBe(round(end + 0.02));
      const envelope = oscillator.envelope!.events.map(([kind, value, at]) => [kind, value, round(at)]);
      expect(envelope).toEqual([
        ["set", 0, round(begin)],
        ["linear", level, round(begin + 0.01)],
        ...(tone.wave === "square" ? [["set", level, round(end - 0.01)]] : []),
        ["exponential", 0.0001, round(end)],
      ]);
    });
  });

  it("has the six sounds of the menu with their periods", () => {
    expect(ALARM_SOUNDS.map((sound) => [sound.label, sound.period])).toEqual([
      ["Chime", 2.4], ["Bell", 2.2], ["Beep", 1.2], ["Digital", 1.6], ["Marimba", 2], ["Soft", 3.2],
    ]);
    expect(ALARM_SOUNDS.find((sound) => sound.id === "beep")!.tones.every((tone) => tone.wave === "square" && tone.frequency === 2000)).toBe(true);
  });
});

describe("ringing sound", () => {
  const START = new Date(2026, 2, 13, 10, 0).getTime();
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(START);
  });
  afterEach(() => vi.useRealTimers());

  function ring(store: AlarmStore, context: FakeAudioContext | null) {
    return startRingingSound({
      store,
      now: () => Date.now(),
      audio: () => (context ? asContext(context) : null),
      setInterval: (fn, ms) => setInterval(fn, ms),
      clearInterval: (handle) => clearInterval(handle as number),
    });
  }
  const starts = (context: FakeAudioContext) => context.oscillators.map((oscillator) => round(oscillator.started));

  it("loops the latest alarm's sound three periods ahead, topping up every second", async () => {
    const store = new AlarmStore();
    store.set(["/a.md"], START, "chime");
    store.set(["/b.md"], START, "bell");
    const context = fake();
    const stop = ring(store, context);
    expect(context.oscillators).toHaveLength(0);
    store.fireDue(START);
    // Both went off at once; the later in the list (bell, 2.2 s) plays.
    expect(context.oscillators.every((oscillator) => [880, 2205, 3520].includes(oscillator.frequency.value))).toBe(true);
    expect(new Set(starts(context))).toEqual(new Set([0, 2.2, 4.4]));
    context.currentTime = 3;
    await vi.advanceTimersByTimeAsync(1_000);
    expect(new Set(starts(context))).toEqual(new Set([0, 2.2, 4.4, 6.6, 8.8]));
    expect(context.oscillators).toHaveLength(5 * 3);
    stop();
  });

  it("fades out in 50 ms when the stack is dismissed or five minutes have passed", async () => {
    const context = fake();
    const store = new AlarmStore();
    store.set(["/a.md"], START);
    ring(store, context);
    store.fireDue(START);
    const out = context.gains[0]!;
    context.currentTime = 1;
    store.hideFired();
    expect(out.gain.events.at(-1)).toEqual(["linear", 0, 1.05]);
    await vi.advanceTimersByTimeAsync(100);
    expect(out.disconnected).toBe(true);

    const later = fake();
    const other = new AlarmStore();
    other.set(["/b.md"], START);
    ring(other, later);
    other.fireDue(START);
    const scheduled = later.oscillators.length;
    await vi.advanceTimersByTimeAsync(RINGING_MS - 1_000);
    expect(later.gains[0]!.gain.events).toEqual([]);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(later.gains[0]!.gain.events.at(-1)?.[0]).toBe("linear");
    const afterFade = later.oscillators.length;
    await vi.advanceTimersByTimeAsync(5_000);
    expect(later.oscillators.length).toBe(afterFade);
    expect(afterFade).toBeGreaterThanOrEqual(scheduled);
  });

  it("stays silent until a user action has unlocked the page's audio", () => {
    const store = new AlarmStore();
    store.set(["/a.md"], START);
    ring(store, null);
    expect(() => store.fireDue(START)).not.toThrow();
  });
});
