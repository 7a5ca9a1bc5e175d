// The alarm sounds: tones repeated every period.
export type AlarmSoundId = "chime" | "bell" | "beep" | "digital" | "marimba" | "soft";

export interface Tone {
  /** Seconds from the start of the period. */
  at: number;
  frequency: number;
  duration: number;
  gain?: number;
  wave?: OscillatorType;
}

export interface AlarmSound {
  id: AlarmSoundId;
  label: string;
  period: number;
  tones: Tone[];
}

export const DEFAULT_TONE_GAIN = 0.3;

const square = (at: number, frequency: number, duration: number, gain: number): Tone => ({ at, frequency, duration, gain, wave: "square" });

export const ALARM_SOUNDS: readonly AlarmSound[] = [
  { id: "chime", label: "Chime", period: 2.4, tones: [{ at: 0, frequency: 1046.5, duration: 1.2 }, { at: 0.25, frequency: 1318.5, duration: 1.2 }, { at: 0.5, frequency: 1568, duration: 1.4 }] },
  { id: "bell", label: "Bell", period: 2.2, tones: [{ at: 0, frequency: 880, duration: 1.8, gain: 0.5 }, { at: 0, frequency: 2205, duration: 0.9, gain: 0.18 }, { at: 0, frequency: 3520, duration: 0.5, gain: 0.08 }] },
  { id: "beep", label: "Beep", period: 1.2, tones: [0, 0.18, 0.36, 0.54].map((t) => square(t, 2000, 0.1, 0.12)) },
  { id: "digital", label: "Digital", period: 1.6, tones: [square(0, 988, 0.12, 0.12), square(0.15, 1319, 0.12, 0.12), square(0.45, 988, 0.12, 0.12), square(0.6, 1319, 0.12, 0.12)] },
  {
    id: "marimba",
    label: "Marimba",
    period: 2,
    tones: [
      { at: 0, frequency: 523.25, duration: 0.4 },
      { at: 0.16, frequency: 659.25, duration: 0.4 },
      { at: 0.32, frequency: 783.99, duration: 0.4 },
      { at: 0.48, frequency: 1046.5, duration: 0.6 },
      { at: 0.8, frequency: 783.99, duration: 0.5 },
    ],
  },
  { id: "soft", label: "Soft", period: 3.2, tones: [{ at: 0, frequency: 440, duration: 1.4, gain: 0.35 }, { at: 0.6, frequency: 554.37, duration: 1.6, gain: 0.35 }] },
];

export function isAlarmSound(value: unknown): value is AlarmSoundId {
  return ALARM_SOUNDS.some((sound) => sound.id === value);
}

export function alarmSound(id: AlarmSoundId): AlarmSound {
  return ALARM_SOUNDS.find((sound) => sound.id === id)!;
}
