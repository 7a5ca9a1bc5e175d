// The "movie" of a structured Canvas: the timed frames a video export plays.
// A walkthrough follows its route from the first step, each cue shown as a
// frame with the cursor travelling to its target; a collection shows each
// image in turn.
import { parseCanvasDefinition } from "../definition";
import { applyMockAction, conditionHolds, cueDuration, cueTimes } from "../player";
import type { CanvasDefinition, CanvasScene, CanvasState, CanvasStep } from "../types";
import { escapeHtml, figure, sceneMarkup, type SceneView } from "./sceneMarkup";
import { MARKUP_LIMIT, MOVIE_STYLE, markupBytes } from "./snapshotStyle";

export interface MovieRecording {
  sections: readonly { startSeconds: number; endSeconds: number }[];
}

export interface CanvasMovieRendering {
  html: string;
  css: string;
  imageIds: string[];
  durationMs: number;
  frameCount: number;
}

export const MOVIE_LIMITS = "This authored movie exceeds the ten-minute or 1,000-frame-state limit.";
export const MOVIE_TOO_LARGE = "This movie exceeds the 1 MiB markup limit. Its content was not shortened.";
export const NO_SLIDES = "This collection has no images for a slideshow.";
export const CUES_BEYOND_SECTION = "Step cues extend beyond their recording section.";

const MAX_FRAMES = 1_000;
const MAX_MS = 600_000;
const SLIDE_MS = 4_000;
const MIN_STEP_MS = 3_000;
const AFTER_CUES_MS = 700;
const WORDS_PER_SECOND = 2.5;

interface Cursor {
  target: string;
  from: string;
  durationMs: number;
}

/** Frames laid end to end, refused as soon as they pass the limits. */
class Reel {
  readonly frames: string[] = [];
  timeMs = 0;

  add(lengthMs: number, content: string, cursor?: Cursor): void {
    if (lengthMs <= 0) return;
    if (this.frames.length + 1 > MAX_FRAMES || this.timeMs + lengthMs > MAX_MS) throw new Error(MOVIE_LIMITS);
    const seconds = (ms: number) => `${ms / 1_000}s`;
    const cueAttributes = cursor === undefined ? ""
      : ` data-movie-cursor="${escapeHtml(cursor.target)}" data-movie-from="${escapeHtml(cursor.from)}" data-movie-start="${this.timeMs}" data-movie-duration="${cursor.durationMs}"`;
    const arrow = cursor === undefined ? "" : '<span class="movie-cursor" aria-hidden="true">↖</span>';
    this.frames.push(`<section class="movie-frame" aria-label="Frame state ${this.frames.length + 1}" style="animation-delay:${seconds(this.timeMs)};animation-duration:${seconds(lengthMs)}"${cueAttributes}>${content}${arrow}</section>`);
    this.timeMs += lengthMs;
  }
}

const wordCount = (text: string) => text.trim().split(/\s+/).filter((word) => word !== "").length;

function slideshow(definition: CanvasDefinition, reel: Reel, images: Set<string>): void {
  const view: SceneView = { state: {}, highlight: new Set(), viewport: false, lazyImages: false, markNodes: false, images };
  const slides = definition.scenes[0]!.nodes.flatMap((node) => {
    if (node.kind === "image") return [figure(node.imageId!, node.label, node.text, view)];
    if (node.kind === "gallery") return (node.items ?? []).map((item) => figure(item.imageId, item.title, item.caption, view));
    return [];
  });
  if (slides.length === 0) throw new Error(NO_SLIDES);
  for (const slide of slides) reel.add(SLIDE_MS, slide);
}

/** How long a step plays: its recording section, else long enough for its cues and its narration read aloud. */
function stepLength(step: CanvasStep, stepIndex: number, cuesEnd: number, recording: MovieRecording | null): number {
  if (recording !== null) {
    const section = recording.sections[stepIndex];
    const length = section === undefined ? 0 : Math.round((section.endSeconds - section.startSeconds) * 1_000);
    if (cuesEnd > length) throw new Error(CUES_BEYOND_SECTION);
    return length;
  }
  return Math.max(MIN_STEP_MS, cuesEnd + AFTER_CUES_MS, Math.ceil((wordCount(step.narration) / WORDS_PER_SECOND) * 1_000));
}

function walkthrough(definition: CanvasDefinition, recording: MovieRecording | null, reel: Reel, images: Set<string>): void {
  const states = new Map(definition.scenes.map((scene) => [scene.id, { ...scene.initialState }]));
  const sceneOf = (step: CanvasStep) => definition.scenes.find((scene) => scene.id === step.sceneId)!;
  for (let index: number | undefined = 0; index !== undefined; ) {
    const step: CanvasStep = definition.steps[index]!;
    const scene: CanvasScene = sceneOf(step);
    const frame = (state: CanvasState, highlight: readonly string[]) => {
      const view: SceneView = { state, highlight: new Set(highlight), viewport: true, lazyImages: false, markNodes: true, images };
      return `<h1>${escapeHtml(definition.title)}</h1>${sceneMarkup(scene, view)}<p class="snapshot-caption">${escapeHtml(step.narration)}</p>`;
    };
    const times = cueTimes(step);
    const cuesEnd = times.at(-1)?.end ?? 0;
    const length = stepLength(step, index, cuesEnd, recording);

    let state = states.get(scene.id)!;
    let at = 0;
    let previous = "";
    step.cues.forEach((cue, cueIndex) => {
      const { start } = times[cueIndex]!;
      reel.add(start - at, frame(state, step.highlight));
      const from = cue.type === "drag" ? cue.sourceId : previous;
      reel.add(cueDuration(cue), frame(state, [...step.highlight, cue.targetId]), { target: cue.targetId, from, durationMs: cueDuration(cue) });
      state = applyMockAction(scene, state, cue);
      previous = cue.targetId;
      at = times[cueIndex]!.end;
    });
    if (!conditionHolds(state, step.completeWhen)) {
      throw new Error(`Step ${step.id} needs demonstration cues that reach its completion condition before video export.`);
    }
    reel.add(length - at, frame(state, step.highlight));
    states.set(scene.id, state);

    const branch = step.branches?.find((candidate) => conditionHolds(state, candidate.when));
    const next: number = branch === undefined ? index + 1 : definition.steps.findIndex((candidate) => candidate.id === branch.stepId);
    index = next < definition.steps.length ? next : undefined;
  }
}

export function canvasMovie(definition: unknown, recording: MovieRecording | null = null): CanvasMovieRendering {
  const checked = parseCanvasDefinition(definition);
  const reel = new Reel();
  const images = new Set<string>();
  if (checked.presentation === "collection") slideshow(checked, reel, images);
  else walkthrough(checked, recording, reel, images);
  const html = `<main class="canvas-movie">${reel.frames.join("")}</main>`;
  if (markupBytes(html, MOVIE_STYLE) > MARKUP_LIMIT) throw new Error(MOVIE_TOO_LARGE);
  return { html, css: MOVIE_STYLE, imageIds: [...images], durationMs: reel.timeMs, frameCount: reel.frames.length };
}
