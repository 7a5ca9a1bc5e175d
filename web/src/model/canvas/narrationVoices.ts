// The narration models, voices and styles offered for each speech provider;
// a provider without a list of styles takes free-text delivery instructions.
export const NARRATION_VOICES = {
  gemini: {
    models: ["gemini-3.8-flash-tts", "gemini-3.8-flash-lite-tts"],
    voices: ["Kore", "Puck", "Charon", "Aoede", "Leda", "Orus", "Iapetus", "Achernar"],
  },
  grok: {
    models: ["grok-tts"],
    voices: [
      "carina", "zagan", "helix", "orion", "luna", "iris", "altair", "zenith", "perseus", "helios", "lux", "kepler", "rigel", "cosmo",
      "celeste", "ursa", "sirius", "lumen", "castor", "naksh", "atlas", "aurora", "liora", "ara", "eve", "leo", "rex", "sal",
    ],
    styles: ["natural", "soft", "whisper", "loud", "slow", "fast", "emphasis"],
  },
  openai: {
    models: ["gpt-4o-mini-tts"],
    voices: ["alloy", "ash", "ballad", "coral", "echo", "fable", "nova", "onyx", "sage", "shimmer", "verse", "marin", "cedar"],
  },
} as const;

export type NarrationProvider = keyof typeof NARRATION_VOICES;
