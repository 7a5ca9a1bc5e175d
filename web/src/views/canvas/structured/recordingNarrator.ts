// Plays a walkthrough's saved recording: each step is its section of the
// audio, and the audio's time drives the step.
import type { CanvasDefinition } from "../../../model/canvas";
import type { Narrator } from "../../../model/canvas/player";
import type { NarrationAudio, NarrationSection } from "../narrationPlayer";

export const RECORDING_PLAY_FAILED = "The saved recording could not play. Turn it off or reload the creation.";
export const NO_SECTION = "The recording has no section for this step.";
export const RECORDING_START_FAILED = "Saved recording could not start.";
export const RECORDING_TIMED_OUT = "Saved recording playback timed out.";
export const RECORDING_LIMIT_MS = 605_000;
/** An end this much before the section's end is a failure, not the section's end. */
const EARLY_END_S = 0.05;

export interface RecordingNarratorDeps {
  audio: NarrationAudio & { removeEventListener(type: "ended" | "error", listener: () => void): void };
  frame(callback: () => void): () => void;
  /** Takes the page's one voice; any other voice user stops first. */
  claim(): Promise<void>;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export function recordingNarrator(definition: CanvasDefinition, sections: readonly NarrationSection[], deps: RecordingNarratorDeps): Narrator {
  const sectionOf = (stepId: string) => {
    const entry = definition.recording?.sections.find((each) => each.stepId === stepId);
    return entry === undefined ? undefined : sections[entry.sectionIndex];
  };
  let stoppedAt: { stepId: string; seconds: number } | null = null;
  const { audio } = deps;

  return {
    clock: "audio",
    seek(ms, stepId) {
      const section = sectionOf(stepId);
      if (!section) return;
      const seconds = section.startSeconds + Math.min(Math.max(0, ms) / 1000, section.endSeconds - section.startSeconds);
      audio.currentTime = seconds;
      stoppedAt = { stepId, seconds };
    },
    async speak(_text, signal, options) {
      const section = sectionOf(options.stepId);
      if (!section) throw new Error(NO_SECTION);
      await deps.claim();
      if (signal.aborted) return;
      const from = options.resume && stoppedAt?.stepId === options.stepId ? stoppedAt.seconds : section.startSeconds;
      audio.currentTime = from;
      try {
        await audio.play();
      } catch (error) {
        throw new Error(error instanceof Error && error.message ? error.message : RECORDING_START_FAILED);
      }
      await new Promise<void>((resolve, reject) => {
        let done = false;
        let stopFrames = () => undefined as void;
        const finish = (error?: Error) => {
          if (done) return;
          done = true;
          stopFrames();
          deps.clearTimeout(timer);
          audio.removeEventListener("ended", ended);
          audio.removeEventListener("error", failed);
          signal.removeEventListener("abort", abort);
          audio.pause();
          stoppedAt = { stepId: options.stepId, seconds: audio.currentTime };
          if (error) reject(error);
          else resolve();
        };
        const abort = () => finish();
        const failed = () => finish(new Error(RECORDING_PLAY_FAILED));
        const ended = () => (audio.currentTime < section.endSeconds - EARLY_END_S ? failed() : finish());
        const timer = deps.setTimeout(() => finish(new Error(RECORDING_TIMED_OUT)), RECORDING_LIMIT_MS);
        const step = () => {
          if (done) return;
          const at = Math.min(audio.currentTime, section.endSeconds);
          options.onTime(Math.max(0, Math.round((at - section.startSeconds) * 1000)));
          if (audio.currentTime >= section.endSeconds) return finish();
          stopFrames = deps.frame(step);
        };
        audio.addEventListener("ended", ended);
        audio.addEventListener("error", failed);
        signal.addEventListener("abort", abort);
        stopFrames = deps.frame(step);
      });
    },
  };
}
