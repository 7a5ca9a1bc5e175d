// The read-only snapshot of a structured Canvas: its scenes as authored, in
// the mock state a walkthrough reaches, without scripts or live input.
import { WalkthroughPlayer } from "../player";
import type { CanvasDefinition, CanvasState } from "../types";
import { escapeHtml, sceneMarkup, type SceneView } from "./sceneMarkup";
import { MARKUP_LIMIT, SNAPSHOT_STYLE, markupBytes } from "./snapshotStyle";

export interface SnapshotOptions {
  title: string;
  /** Only this step's scene, as it stands before the step. */
  stepIndex?: number;
}

export interface CanvasSnapshotRendering {
  html: string;
  css: string;
  imageIds: string[];
  scope: "authored-snapshot";
  liveUserState: false;
  stepIndex?: number;
  sceneId?: string;
}

export const SNAPSHOT_TOO_LARGE = "Canvas snapshot exceeds the 1 MiB markup limit.";
const OWNER_KEY = "snapshot";

/** The state every scene has before a step: the player's replay of the cues of all earlier steps. */
export function stateBeforeStep(player: WalkthroughPlayer, stepIndex: number): CanvasState {
  player.seek(stepIndex);
  const { error, state } = player.getSnapshot();
  if (error !== null) throw new Error(error);
  return state;
}

function notice(definition: CanvasDefinition, stepIndex: number | undefined): string {
  if (stepIndex !== undefined) {
    return `Authored view before step ${stepIndex + 1}. Galleries start at item 1. Live input and cursor timing are not captured.`;
  }
  if (definition.presentation === "collection") return "All collection items. Search and saved favorites are available in Velmar.";
  return "Starting view of each scene and walkthrough step descriptions. Interactive playback is available in Velmar.";
}

function stepList(definition: CanvasDefinition): string {
  const items = definition.steps.map((step) => `<li><strong>${step.mode === "try" ? "Try it" : "Watch"}</strong> ${escapeHtml(step.narration)}</li>`);
  return `<section aria-label="Walkthrough steps"><h2>Walkthrough steps</h2><ol>${items.join("")}</ol></section>`;
}

export function canvasSnapshot(definition: unknown, options: SnapshotOptions): CanvasSnapshotRendering {
  const player = new WalkthroughPlayer(definition, OWNER_KEY);
  try {
    const checked = player.definition;
    const { stepIndex } = options;
    const images = new Set<string>();
    const view = (state: CanvasState, highlight: readonly string[]): SceneView =>
      ({ state, highlight: new Set(highlight), viewport: stepIndex !== undefined, lazyImages: stepIndex === undefined, markNodes: false, images });

    let scenes: string;
    let after: string;
    let sceneId: string | undefined;
    if (stepIndex !== undefined) {
      const state = stateBeforeStep(player, stepIndex);
      const step = player.step;
      sceneId = step.sceneId;
      scenes = sceneMarkup(player.scene, view(state, step.highlight));
      after = checked.presentation === "collection" ? "" : `<p class="snapshot-caption">${escapeHtml(step.narration)}</p>`;
    } else {
      scenes = checked.scenes.map((scene) => {
        const first = checked.steps.findIndex((step) => step.sceneId === scene.id);
        const state = first < 0 ? { ...scene.initialState } : stateBeforeStep(player, first);
        return sceneMarkup(scene, view(state, []));
      }).join("");
      after = checked.presentation === "collection" ? "" : stepList(checked);
    }
    const header = `<header><h1>${escapeHtml(options.title)}</h1><p>Read-only snapshot · ${notice(checked, stepIndex)}</p></header>`;
    const html = `<main class="canvas-snapshot">${header}${scenes}${after}</main>`;
    if (markupBytes(html, SNAPSHOT_STYLE) > MARKUP_LIMIT) throw new Error(SNAPSHOT_TOO_LARGE);
    return {
      html, css: SNAPSHOT_STYLE, imageIds: [...images], scope: "authored-snapshot", liveUserState: false,
      ...(stepIndex === undefined ? {} : { stepIndex, sceneId }),
    };
  } finally {
    player.dispose();
  }
}
