// A narration recording checked against the walkthrough it narrates: one
// section per step, in order, with the step's text and room for its cues.
import { cueTimes } from "./player";
import type { CanvasDefinition } from "./types";

export interface WalkthroughRecording {
  id: string;
  durationSeconds: number;
  sections: { text: string; startSeconds: number; endSeconds: number }[];
}

// Section times are decimal seconds: allow for their binary rounding.
const SLACK_SECONDS = 0.01 + 1e-9;
const MAX_SECONDS = 600;

export function checkWalkthroughRecording(definition: CanvasDefinition, recording: WalkthroughRecording): WalkthroughRecording {
  const map = definition.recording;
  if (map === undefined) throw new Error("This walkthrough does not reference a recording.");
  const { id, durationSeconds: duration, sections } = recording;
  if (id !== map.audioId || !Number.isFinite(duration) || duration <= 0 || duration > MAX_SECONDS || !Array.isArray(sections) || sections.length !== definition.steps.length) {
    throw new Error("Recording does not match this walkthrough.");
  }
  // Every section's text and timing first: a script edited since recording is the refusal to name.
  let previousEnd = 0;
  definition.steps.forEach((step, index) => {
    const { text, startSeconds: start, endSeconds: end } = sections[index]!;
    const timed = Number.isFinite(start) && Number.isFinite(end) && Math.abs(start - previousEnd) <= SLACK_SECONDS && end > start && end <= duration + SLACK_SECONDS;
    if (text !== step.narration || !timed) {
      throw new Error("Recording sections must match the step text and timing. Reuse the correct recording or update the script explicitly.");
    }
    previousEnd = end;
  });
  definition.steps.forEach((step, index) => {
    const { startSeconds: start, endSeconds: end } = sections[index]!;
    const cuesEnd = cueTimes(step).at(-1)?.end ?? 0;
    if (cuesEnd > (end - start) * 1000) throw new Error("Step cues extend beyond their recording section.");
  });
  if (Math.abs(previousEnd - duration) > SLACK_SECONDS) throw new Error("Recording duration does not match its sections.");
  return recording;
}
