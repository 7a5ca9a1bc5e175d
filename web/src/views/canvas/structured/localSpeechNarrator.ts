// Speaks each walkthrough step with the desktop's local voice. Only events
// of this session and owner, in increasing sequence, are heard; a speech
// range outside the narration is ignored.
import type { Narrator } from "../../../model/canvas/player";
import type { VoiceClient, VoiceEvent } from "../../../platform/native/voiceClient";
import type { VoiceCoordinator } from "../../../stores/voice";

export const UNSUPPORTED_SPEECH = "This step contains unsupported speech text.";
export const SPEECH_FAILED = "Local speech failed.";
export const SPEECH_CANCELLED = "Local speech stopped before the step finished. Use Replay or turn off Speak steps.";
export const SPEECH_TIMED_OUT = "Local speech timed out. Use Replay or turn off Speak steps.";
export const SPEECH_START_FAILED = "Local speech could not start. Turn off Speak steps and use Replay to continue silently.";
export const SPEECH_LIMIT_MS = 185_000;
const MAX_SPEECH_BYTES = 65_536;
const MAX_MESSAGE = 1_000;
const RANGE = /^(\d{1,5}):(\d{1,5})$/;

export interface SpeechNarratorDeps {
  voice: Pick<VoiceClient, "listen" | "speak" | "cancel">;
  coordinator: Pick<VoiceCoordinator, "claim" | "track">;
  newId(): string;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const bytes = (text: string) => new TextEncoder().encode(text).length;
const messageOf = (error: unknown) => (error instanceof Error ? error.message : typeof error === "string" ? error : "").slice(0, MAX_MESSAGE);

/** `ownerKey` is the narrator's own `canvas-speech:{uuid}`; a claim by any other owner stops it. */
export function localSpeechNarrator(ownerKey: string, deps: SpeechNarratorDeps): Narrator {
  return {
    async speak(text, signal, options) {
      if (text.trim() === "" || text.includes("\0") || bytes(text) > MAX_SPEECH_BYTES) throw new Error(UNSUPPORTED_SPEECH);
      const sessionId = deps.newId();
      await deps.coordinator.claim(ownerKey);
      if (signal.aborted) return;
      await new Promise<void>((resolve, reject) => {
        let last = -Infinity;
        let done = false;
        let stopListening: (() => void) | null = null;
        const finish = (error?: Error) => {
          if (done) return;
          done = true;
          deps.clearTimeout(timer);
          stopListening?.();
          signal.removeEventListener("abort", abort);
          if (error) reject(error);
          else resolve();
        };
        const cancel = () => void deps.coordinator.track(deps.voice.cancel(sessionId)).catch(() => undefined);
        const abort = () => {
          cancel();
          finish();
        };
        const timer = deps.setTimeout(() => {
          cancel();
          finish(new Error(SPEECH_TIMED_OUT));
        }, SPEECH_LIMIT_MS);
        signal.addEventListener("abort", abort);
        const hear = (event: VoiceEvent) => {
          if (done || event.sessionId !== sessionId || event.ownerKey !== ownerKey) return;
          if (!Number.isSafeInteger(event.sequence) || event.sequence <= last || bytes(event.text) > MAX_SPEECH_BYTES) return;
          last = event.sequence;
          if (event.kind === "range") {
            const match = RANGE.exec(event.text);
            if (!match) return;
            const start = Number(match[1]);
            const length = Number(match[2]);
            if (length >= 1 && start + length <= text.length) options.onRange(start, start + length);
          } else if (event.kind === "spoken") finish();
          else if (event.kind === "error") finish(new Error(event.text.slice(0, MAX_MESSAGE) || SPEECH_FAILED));
          else if (event.kind === "cancelled") finish(new Error(SPEECH_CANCELLED));
        };
        deps.voice
          .listen(hear)
          .then((stop) => {
            stopListening = stop;
            if (done) return stop();
            return deps.coordinator.track(deps.voice.speak(sessionId, ownerKey, text));
          })
          .catch((error: unknown) => finish(new Error(messageOf(error) || SPEECH_START_FAILED)));
      });
    },
  };
}
