// The ringing sound: while an alarm went off less than five minutes ago and
// still shows, the sound of the latest one plays in a loop, scheduled up to
// three periods ahead and topped up every second; it fades out in 50 ms.
import { alarmSound, DEFAULT_TONE_GAIN, type AlarmSound, type AlarmSoundId } from "../../model/alarms";
import { RINGING_MS, type AlarmStore } from "./alarmStore";

const RISE_S = 0.01;
const STOP_AFTER_S = 0.02;
const FADE_S = 0.05;
const PERIODS_AHEAD = 3;
const TOP_UP_MS = 1_000;

function scheduleTones(context: BaseAudioContext, out: AudioNode, sound: AlarmSound, start: number): void {
  for (const tone of sound.tones) {
    const begin = start + tone.at;
    const end = begin + tone.duration;
    const level = tone.gain ?? DEFAULT_TONE_GAIN;
    const oscillator = context.createOscillator();
    oscillator.type = tone.wave ?? "sine";
    oscillator.frequency.value = tone.frequency;
    const gain = context.createGain();
    gain.gain.setValueAtTime(0, begin);
    gain.gain.linearRampToValueAtTime(level, begin + RISE_S);
    if (oscillator.type === "square") gain.gain.setValueAtTime(level, end - RISE_S);
    gain.gain.exponentialRampToValueAtTime(0.0001, end);
    oscillator.connect(gain).connect(out);
    oscillator.start(begin);
    oscillator.stop(end + STOP_AFTER_S);
  }
}

/** Plays one period of the sound (the "Sound" menu's sample). */
export function playSoundOnce(context: AudioContext, id: AlarmSoundId): void {
  scheduleTones(context, context.destination, alarmSound(id), context.currentTime);
}

export interface RingingSoundDeps {
  store: AlarmStore;
  now(): number;
  /** The page's audio context, once a user action has unlocked it. */
  audio(): AudioContext | null;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

export function startRingingSound(deps: RingingSoundDeps): () => void {
  let out: GainNode | null = null;
  let playing: AlarmSoundId | null = null;
  let scheduledUntil = 0;

  const fadeOut = () => {
    const context = deps.audio();
    if (out && context) {
      out.gain.setValueAtTime(out.gain.value, context.currentTime);
      out.gain.linearRampToValueAtTime(0, context.currentTime + FADE_S);
      const done = out;
      setTimeout(() => done.disconnect(), FADE_S * 1000 + 20);
    }
    out = null;
    playing = null;
  };

  const topUp = () => {
    const now = deps.now();
    const ringing = deps.store.fired().filter((alarm) => now - alarm.firedAt < RINGING_MS);
    const latest = ringing.at(-1);
    const context = deps.audio();
    if (!latest || !context) return fadeOut();
    if (playing !== latest.sound) {
      fadeOut();
      out = context.createGain();
      out.connect(context.destination);
      playing = latest.sound;
      scheduledUntil = context.currentTime;
    }
    const sound = alarmSound(latest.sound);
    while (scheduledUntil < context.currentTime + PERIODS_AHEAD * sound.period) {
      scheduleTones(context, out!, sound, scheduledUntil);
      scheduledUntil += sound.period;
    }
  };

  const stopChanges = deps.store.subscribe(topUp);
  const interval = deps.setInterval(topUp, TOP_UP_MS);
  topUp();
  return () => {
    stopChanges();
    deps.clearInterval(interval);
    fadeOut();
  };
}
